#pragma once
// What every test of the panel run time shares: the run time started once,
// the resource registered, every callback name bound to a recorder, a
// manual clock, and a clean table of panels after each test.

#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk6v::ui::testing {

struct Event {
    std::string callback; // the name the control or panel is bound to
    int panel, control, event, data1, data2;
};

// Every event the recorder received, in order.
std::vector<Event>& events();
// Events of one kind only, for tests that ignore the others.
std::vector<Event> eventsOf(int event);

// Whether a panel is shown; false for a handle that is gone.
bool panelVisible(int panel);
// Serves events, as a program's own wait does, until the panel is hidden.
void waitWhileVisible(int panel);

int recordControl(int panel, int control, int event, void* data, int data1, int data2);
int recordPanel(int panel, int event, void* data, int data1, int data2);

// The resource's callback names, each bound to the recorder; replace picks
// other functions for some names.
std::vector<CallbackBinding> recordingBindings(const std::vector<CallbackBinding>& replace = {});

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Loads a panel of the resource and fails the test when it does not load.
    int load(int panelId);
    // The text a control shows on screen (numeric fields, strings, buttons).
    static std::string shown(int panel, int control);

    tk6v::clock::ManualClock clock_;
    tk6v::clock::ScopedClock scoped_{clock_};
};

} // namespace tk6v::ui::testing
