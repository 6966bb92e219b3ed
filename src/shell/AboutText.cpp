/*
 * Holds the About box's text as a list of lines and joins the list into one string. The list is
 * the only source of the wording: the box shows the joined form, and empty entries become blank
 * lines between its paragraphs.
 */
#include "shell/AboutText.h"

#include "Version.h"

namespace lw {

// One line of text a line of code, however long: the box's text as written.
// clang-format off
QStringList aboutLines()
{
    return {
        QString::fromUtf8(version::kTitle),
        QString(),
        // Two spaces between "for" and "the": the text is kept as it was written.
        QStringLiteral("Loopwright 10 v2 repeats an 8 bar section of the piano part from Ostravel (a piece I wrote for  the Quorrin Band)."),
        QStringLiteral("There are 6 options for the process of repeats:"),
        QStringLiteral("1) slow down speed 1 (slow) - increases the delay between each chord by 6.25% on every repeat of the 8 bars."),
        QStringLiteral("2) slow down speed 2 (medium) - increases the delay between each chord by 12.5% on every repeat of the 8 bars."),
        QStringLiteral("3) slow down speed 3 (fast) - increases the delay between each chord by 25% on every repeat of the 8 bars."),
        QStringLiteral("4) interrupted slow down - increases the delay as in option 3, but there is a 20% chance that the delay will be shortened by 25% instead of lengthened."),
        QStringLiteral("5) slow and restart - increases the delay by 25% but there is a 20% chance that the delay will be reset to its original value (0.25 seconds)."),
        QStringLiteral("6) slow down bar by bar - there is a 20% chance that the delay will increase by 25% from bar to bar rather than over the whole 8 bars as a whole."),
        QStringLiteral("The machine will run indefinitely until stopped by the user."),
        QString(),
        QStringLiteral("Made by the Loopwright project."),
        QStringLiteral("Contact: loopwright@example.org"),
        QStringLiteral("https://loopwright.example.org/"),
        QString(),
        QStringLiteral("Thanks for listening to this loopwright."),
        QStringLiteral("If you enjoyed it and would like to make a donation of 49p (\u00A30.49) then please visit"),
        QStringLiteral("https://loopwright.example.org/lwweb/lwpayment.html"),
        QStringLiteral("Thank you."),
    };
}
// clang-format on

QString aboutText()
{
    // A newline goes only between lines, so the text has no trailing newline. An empty entry gives
    // two newlines in a row, which shows as a blank line.
    return aboutLines().join(QLatin1Char('\n'));
}

} // namespace lw
