/*
 * Drives the front panel shown on screen through JUCE's accessibility handlers, as a screen reader
 * would, and checks what each control exposes. Knobs and switches are walked from the
 * `FrontPanelPlaces` tables, and each row's name and control link the widget to its host parameter
 * through the fixture's helpers. Values are set both ways: through the parameter, to check what is
 * read back, and through the accessibility interface, to check that the parameter follows. Setting
 * the arbitration reason in the state must open an `InfoWindow` notice, whose OK button pressed by
 * accessibility must close it.
 */
#include <gtest/gtest.h>

#include "editor/InfoWindow.h"
#include "gui/PresetPanel.h"
#include "support/FrontPanelOnScreen.h"

using TestSupport::runMessageLoopUntil;
using YAV::Control;

// What a screen reader learns of the panel, read through the framework's
// accessibility interfaces (what Windows' UI Automation is given).
using PanelAccessibility = TestSupport::FrontPanelOnScreen;

TEST_F (PanelAccessibility, EveryKnobHasItsPrintedNameAndAValueThatSetsIt)
{
    for (const auto& row : YAV::FrontPanelPlaces::knobs)
    {
        auto& slider = knob (row.name).getSlider();
        auto* handler = slider.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row.name;
        EXPECT_EQ (handler->getTitle(), row.name);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider) << row.name;

        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr) << row.name;
        EXPECT_FALSE (value->isReadOnly());

        // The value is set on the parameter, so the slider's read-out must follow it; the expected
        // string is the read-out's own text for 161.
        setPlainValue (row.control, 161.0f);
        EXPECT_EQ (value->getCurrentValueAsString(), "6.3 (161)") << row.name << ": the read-out's text";

        TestSupport::GestureCounter gestures (parameter (row.control));
        // The accessible range is 0 to 255, so 51 is a plain value, not a normalised one; the
        // 0.006 tolerance allows for rounding on the way through the parameter.
        value->setValue (51.0);
        EXPECT_NEAR (plainValue (row.control), 51.0f, 0.006f) << row.name;
        EXPECT_EQ (value->getCurrentValueAsString(), "2.0 (51)");
        // The accessible set must reach the host as exactly one begin and one end of a gesture,
        // not one per step.
        EXPECT_EQ (gestures.begins, 1) << row.name << ": one gesture to the host";
        EXPECT_EQ (gestures.ends, 1) << row.name;

        const auto range = value->getRange();
        EXPECT_EQ (range.getMinimumValue(), 0.0);
        EXPECT_EQ (range.getMaximumValue(), 255.0);
    }
}

TEST_F (PanelAccessibility, EverySwitchIsAToggleNamedAsPrintedThatReadsOnOrOff)
{
    for (const auto& row : YAV::FrontPanelPlaces::switches)
    {
        auto& button = switchNamed (row.name);
        auto* handler = button.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row.name;
        EXPECT_EQ (handler->getTitle(), row.name);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton) << row.name;
        ASSERT_NE (handler->getValueInterface(), nullptr) << row.name;

        // Starting each switch at 0 makes the toggle below a known change from Off to On.
        setPlainValue (row.control, 0.0f);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Off") << row.name;
        EXPECT_TRUE (handler->getCurrentState().isCheckable());
        EXPECT_FALSE (handler->getCurrentState().isChecked());

        // A screen reader's toggle reaches the host parameter.
        EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::toggle));
        // The toggle reaches the parameter only after the message loop has run, so the test pumps
        // it until the value reads 1 or the wait runs out.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return plainValue (row.control) == 1.0f; }, 10000))
            << row.name;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "On") << row.name;
        EXPECT_TRUE (handler->getCurrentState().isChecked());
    }
}

TEST_F (PanelAccessibility, MenuButtonAndPresetBarAreNamed)
{
    auto* menu = menuButton().getAccessibilityHandler();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getTitle(), "Menu");
    EXPECT_EQ (menu->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (menu->getActions().contains (juce::AccessibilityActionType::press));

    auto* bar = TestSupport::findChild<Gui::PresetPanel> (*panel);
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (bar->getAccessibilityHandler()->getTitle(), "Presets");
    EXPECT_EQ (bar->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);

    // A combo box's title is its text, empty while no preset is chosen: its
    // description names it.
    juce::StringArray titles;

    // Each child becomes "name:role number", so one string comparison checks the names, the roles
    // and their order together; a combo box with no preset chosen falls back to its description.
    for (auto* child : bar->getAccessibilityHandler()->getChildren())
        titles.add ((child->getTitle().isEmpty() ? child->getDescription() : child->getTitle()) + ":" +
                    juce::String ((int)child->getRole()));

    const auto buttonRole = juce::String ((int)juce::AccessibilityRole::button);
    const auto listRole = juce::String ((int)juce::AccessibilityRole::comboBox);
    EXPECT_EQ (titles.joinIntoString (", "), "Save preset:" + buttonRole + ", Previous preset:" + buttonRole +
                                                 ", Preset:" + listRole + ", Next preset:" + buttonRole +
                                                 ", Delete preset:" + buttonRole);
}

TEST_F (PanelAccessibility, ANoticeReadsItsTitleMessageAndButton)
{
    // Setting this property is expected to open the notice as a desktop window; the loop below
    // keeps the last `InfoWindow` it finds.
    state().setProperty (YAV::ARBITRATION_REASON, "The unit is bound to another instance.", nullptr);

    InfoWindow* notice = nullptr;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* open = dynamic_cast<InfoWindow*> (juce::Desktop::getInstance().getComponent (i)))
            notice = open;

    ASSERT_NE (notice, nullptr);
    auto* handler = notice->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Device unavailable");
    EXPECT_EQ (handler->getDescription(), "The unit is bound to another instance.");

    auto* ok = TestSupport::findButton (*notice, "OK");
    ASSERT_NE (ok, nullptr);
    ASSERT_NE (ok->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (ok->getAccessibilityHandler()->getTitle(), "OK");
    EXPECT_TRUE (ok->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    // The predicate holds only once no `InfoWindow` is left among the desktop's components.
    EXPECT_TRUE (runMessageLoopUntil (
        []
        {
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (dynamic_cast<InfoWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                    return false;

            return true;
        },
        10000))
        << "pressed by a screen reader, it closes";
}
