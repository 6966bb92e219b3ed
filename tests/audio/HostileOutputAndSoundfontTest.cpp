// The disk driver's output file and the user's soundfont, when they are not
// what they should be: said, and the program goes on.
#include "audio/DiskOutputCheck.h"
#include "audio/FluidLog.h"
#include "audio/PianoSynth.h"
#include "audio/Soundfonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lw::audio {
namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

fs::path scratch()
{
    const fs::path dir = fs::temp_directory_path() / ("lw-hostile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

struct DiskCase {
    const char* name;
    const char* driver;
    std::string file; // relative to the scratch folder; empty: unset
    const char* said; // empty: nothing said, file left as it is
};

TEST(DiskOutput, AnUnusableFileIsSaidAndDivertedAndAUsableOneLeftAlone)
{
    const fs::path dir = scratch();
    ::mkfifo((dir / "out.fifo").c_str(), 0600);
    fs::create_directories(dir / "folder");
    const DiskCase cases[] = {
        {"a new file in an existing folder", "disk", "new.raw", ""},
        {"not the disk driver", "dummy", "out.fifo", ""},
        {"a FIFO", "disk", "out.fifo", "is not a regular file (it is a named pipe (FIFO))"},
        {"a FIFO, driver in a list", "pulseaudio,DISK", "out.fifo", "is not a regular file"},
        {"a folder", "disk", "folder", "is not a regular file (it is a folder)"},
        {"a missing folder", "disk", "nowhere/out.raw", "cannot be written: its folder"},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / c.file).string();
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
        const std::string message = divertUnusableDiskOutput();
        if (*c.said == '\0') {
            EXPECT_EQ(message, "");
            EXPECT_EQ(std::string(std::getenv("SDL_DISKAUDIOFILE")), file);
        } else {
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find(c.said), std::string::npos) << message;
            EXPECT_NE(message.find("plays without sound"), std::string::npos) << message;
            EXPECT_EQ(std::string(std::getenv("SDL_DISKAUDIOFILE")), "/dev/null");
        }
    }
    fs::remove_all(dir);
}

TEST(Soundfonts, TheUsersSoundfontPassedOverIsNamedWithTheOneThatPlays)
{
    ScopedEnv named("LOOPWRIGHT_SOUNDFONT", "/home/u/grand.sf2");
    const std::string said = soundfontFallbackMessage(
        {{"/home/u/grand.sf2",
          soundfontOutcome("/home/u/grand.sf2", "The soundfont /home/u/grand.sf2 is a symbolic link loop.")}},
        "/usr/share/sounds/sf2/FluidR3_GM.sf2");
    EXPECT_EQ(said, "The soundfont named by LOOPWRIGHT_SOUNDFONT, /home/u/grand.sf2, is a symbolic link loop; the "
                    "piano plays from /usr/share/sounds/sf2/FluidR3_GM.sf2 instead. Set LOOPWRIGHT_SOUNDFONT to a "
                    "readable General MIDI .sf2 file, or unset it.");
    // Nothing to say when the user's own loaded, or named none.
    EXPECT_EQ(soundfontFallbackMessage({}, "/home/u/grand.sf2"), "");
    ScopedEnv none("LOOPWRIGHT_SOUNDFONT", nullptr);
    EXPECT_EQ(soundfontFallbackMessage({{"/usr/share/sounds/sf2/FluidR3_GM.sf2", "does not exist"}},
                                       "/usr/share/sounds/sf2/default-GM.sf2"),
              "");
}

// A soundfont whose header says soundfont and whose body is broken: the
// synthesiser and the soundfont reader under it (through GLib) complain in
// their own words. While a FluidLog lives, all of that is kept for the
// program to tell in its own one line; none of it reaches the terminal.
TEST(Soundfonts, ABrokenBodysComplaintsGoToTheLogNotTheTerminal)
{
    const fs::path dir = scratch();
    std::string file = "RIFF" + std::string(4, '\0') + "sfbk" + "LIST" + std::string("\x04\x00\x00\x00", 4) + "INFO" +
                       std::string(70, 'g');
    const auto size = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    std::ofstream(dir / "broken.sf2", std::ios::binary) << file;

    testing::internal::CaptureStderr();
    FluidLog::Messages said;
    {
        FluidLog log;
        const PianoSynth synth(48000, 0.2, {dir / "broken.sf2"});
        EXPECT_FALSE(synth.loaded());
        said = log.take();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    std::string kept;
    for (const std::string& line : said.errors)
        kept += line + "\n";
    // FluidSynth's own line and the soundfont reader's GLib CRITICAL.
    EXPECT_NE(kept.find("Failed to load SoundFont"), std::string::npos) << kept;
    EXPECT_NE(kept.find("ipatch"), std::string::npos) << kept;
    fs::remove_all(dir);
}

} // namespace
} // namespace lw::audio
