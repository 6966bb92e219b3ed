/*
 * Checks the process table against its lookups by command-line name, by id and by menu row with
 * the text switch. The tests compare addresses, so each lookup must return the very entry stored
 * in the table. Stop orders are checked as a permutation of 0 to 6 and for the sequence they give
 * once sorted.
 */
#include "processes/ProcessTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace lw {
namespace {

TEST(ProcessTable, NamesEachProcessOnceOnTheCommandLineAndInTheWindow)
{
    std::set<std::string_view> commandNames;
    std::set<std::string_view> instances;
    std::set<int> stopOrders;
    for (const ProcessEntry& e : processTable()) {
        commandNames.insert(e.commandName);
        instances.insert(e.instanceName);
        stopOrders.insert(e.stopOrder);
        // Compares addresses: an entry with equal contents stored elsewhere would fail here.
        EXPECT_EQ(processNamed(e.commandName), &e);
        EXPECT_EQ(&processEntry(e.id), &e);
    }
    EXPECT_EQ(commandNames,
              (std::set<std::string_view>{"slow", "medium", "fast", "interrupted", "restart", "bar-by-bar", "text"}));
    EXPECT_EQ(instances.size(), 7u);
    // Seven distinct values for seven entries means no two entries share a stop order, which the
    // sort in the last test relies on.
    EXPECT_EQ(stopOrders, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    // Lookup by command name is case-sensitive: "medium" matches, "Medium" does not.
    EXPECT_EQ(processNamed("Medium"), nullptr);
}

TEST(ProcessTable, GivesTheMenuItsSixRowsAndTheTextSwitchItsProcess)
{
    ASSERT_EQ(processMenuRows(), 6);
    const char* rows[] = {"SlowDownSlowThread",        "SlowDownMediumThread", "SlowDownFastThread",
                          "InterruptedSlowDownThread", "SlowAndRestartThread", "SlowDownInBarThread"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(processForMenu(row, false)->instanceName, rows[row]);
        // The switch is read for the first row only.
        if (row > 0) {
            EXPECT_EQ(processForMenu(row, true), processForMenu(row, false));
        }
    }
    EXPECT_EQ(processForMenu(0, true)->instanceName, "SlowDownSlowKivoThread");
    EXPECT_EQ(processForMenu(0, true)->menuText, processForMenu(0, false)->menuText);
    // Row 6 is one past the last of the six rows, so a row out of range gives nullptr.
    EXPECT_EQ(processForMenu(6, false), nullptr);
}

TEST(ProcessTable, StopsTheAccompaniedProcessFirstThenInTheWindowsOrder)
{
    std::vector<const ProcessEntry*> order;
    for (const ProcessEntry& e : processTable())
        order.push_back(&e);
    // The stop orders are distinct, so this unstable sort has only one possible result.
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->stopOrder < b->stopOrder; });
    std::vector<std::string_view> names;
    for (auto* e : order)
        names.push_back(e->instanceName);
    EXPECT_EQ(names, (std::vector<std::string_view>{
                         "SlowDownSlowKivoThread", "SlowDownSlowThread", "SlowDownFastThread", "SlowDownMediumThread",
                         "InterruptedSlowDownThread", "SlowAndRestartThread", "SlowDownInBarThread"}));
}

} // namespace
} // namespace lw
