/*
 * Gives front-panel tests a live plug-in processor connected to a quiet simulated unit, with its
 * editor shown in a desktop window, plus helpers to find controls and to set or read parameter
 * values. SetUp starts the unit first and puts its HTTP port in an environment variable before the
 * processor exists. It then writes the found-and-connected state, and only after that builds the
 * editor. TearDown releases things in the reverse order: window, panel, processor, unit.
 * GestureCounter is used alongside it to count one parameter's gesture begins and ends.
 */
#pragma once

#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/FrontPanelPlaces.h"
#include "core/PluginProcessor.h"
#include "editor/ControlReadout.h"
#include "editor/OrvelEditor.h"
#include "editor/PanelSwitch.h"
#include "editor/SliderWithOverrideLED.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedUnits.h"

#include <atomic>

namespace TestSupport
{
/** Counts the gestures a host hears on one parameter. */
struct GestureCounter : private juce::AudioProcessorParameter::Listener
{
    // The parameter must outlive the counter, because the destructor removes the listener from it.
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~GestureCounter() override { parameter.removeListener (this); }

    // Value changes are ignored; only gestures are counted.
    void parameterValueChanged (int, float) override {}
    // Begins and ends are kept apart so a test can check that they pair up; they are atomic
    // because a gesture may be reported from another thread.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> begins{ 0 }, ends{ 0 };
};

/** The front panel of a processor whose unit is reachable (a quiet simulated
    unit answers its pings), in a window on the screen at the given scale,
    as the editor shell shows it: focus and screen readers need a window. */
class FrontPanelOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hasDisplay()) << "needs a display (scripts/test.sh starts Xvfb)";

        unit = std::make_unique<Sim::SimulatedUnit> (quietUnitConfig());
        ASSERT_TRUE (unit->start());
        // Set after the unit starts, since only then is its port known, and before the processor
        // is made.
        httpPort = std::make_unique<ScopedEnvironmentVariable> ("YAV_DEVICE_HTTP_PORT",
                                                                std::to_string (unit->getHttpPort()));
        processor = std::make_unique<YAV::PluginProcessor>();

        using namespace StateIdentifiers;
        // Marks the unit as found, connected and at the simulated unit's address, as if the device
        // search had already finished.
        state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
        state().setProperty (CONNECTION, true, nullptr);
        state().setProperty (UDP_CONNECTED, true, nullptr);
        state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);

        // The editor is owned here, not by a window, so showAtScale can move it from one window to
        // the next.
        panel = std::make_unique<OrvelEditor> (*processor, processor->apvts);
        // The panel always keeps the design size; scaling is done only by the transform in
        // showAtScale.
        panel->setBounds (0, 0, YAV::FrontPanelPlaces::designWidth, YAV::FrontPanelPlaces::designHeight);
        showAtScale (1.0f);
    }

    void TearDown() override
    {
        // The window goes first because it holds the panel. The panel goes before the processor it
        // was built on.
        closeWindow();
        panel.reset();
        processor.reset();
        unit.reset();
    }

    void showAtScale (float scale)
    {
        closeWindow();
        window = std::make_unique<juce::Component>();
        // Window size is the design size times the scale, rounded: a design width of 800 at scale
        // 1.5 gives 1200.
        window->setBounds (0, 0, juce::roundToInt (YAV::FrontPanelPlaces::designWidth * scale),
                           juce::roundToInt (YAV::FrontPanelPlaces::designHeight * scale));
        panel->setTransform (juce::AffineTransform::scale (scale));
        window->addAndMakeVisible (*panel);
        // Zero style flags give a bare top-level window with no title bar or border.
        window->addToDesktop (0);
        window->setVisible (true);
    }

    void closeWindow()
    {
        if (window == nullptr)
            return;

        // The panel is detached first, so it has no parent and can go into the next window.
        if (panel != nullptr)
            window->removeChildComponent (panel.get());

        window.reset();
    }

    juce::ValueTree& state() { return processor->apvts.state; }

    YAV::SliderWithOverrideLED& knob (const juce::String& name)
    {
        // Knobs are matched by their slider's title, and the name must exist: only a debug
        // assertion checks it.
        auto* found = findChild<YAV::SliderWithOverrideLED> (*panel, [&] (YAV::SliderWithOverrideLED& k)
                                                             { return k.getSlider().getTitle() == name; });
        jassert (found != nullptr);
        return *found;
    }

    PanelSwitch& switchNamed (const juce::String& name)
    {
        auto* found = findChild<PanelSwitch> (*panel, [&] (PanelSwitch& s) { return s.getTitle() == name; });
        jassert (found != nullptr);
        return *found;
    }

    PanelButton& menuButton()
    {
        // Matched by component name; the button must exist, because the result is dereferenced
        // unchecked.
        return *findChild<PanelButton> (*panel, [] (PanelButton& b) { return b.getName() == "MenuButton"; });
    }

    ControlReadout& readout() { return *findChild<ControlReadout> (*panel); }

    juce::RangedAudioParameter& parameter (YAV::Control control)
    {
        return *processor->apvts.getParameter (YAV::parameterIdOf (control));
    }

    float plainValue (YAV::Control control)
    {
        // Reads the plain value, not the normalised one, from the atomic the state keeps.
        return processor->apvts.getRawParameterValue (YAV::parameterIdOf (control))->load();
    }

    void setPlainValue (YAV::Control control, float value)
    {
        auto& p = parameter (control);
        // Converts to the normalised 0..1 range first: for a linear 0..10 range, 5 becomes 0.5.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Sets the unit's manual-override flag of a knob as the processor does. */
    void setHeldOnUnit (YAV::Control control, bool held)
    {
        using StateIdentifiers::MANUAL_OVERRIDE;
        // Finds the parameter's child by its id property and creates its MANUAL_OVERRIDE child if
        // missing; the flag is a property of that child with the same name.
        auto param = state().getChildWithProperty ("id", YAV::parameterIdOf (control));
        auto flag = param.getOrCreateChildWithName (MANUAL_OVERRIDE, nullptr);
        flag.setProperty (MANUAL_OVERRIDE, held, nullptr);
    }

    // Presets and settings go to folders of the test's own, never the user's.
    const ScopedUserFolders userFolders;
    // Members are destroyed in reverse order, so userFolders outlives everything else that could
    // write presets or settings.
    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<YAV::PluginProcessor> processor;
    std::unique_ptr<OrvelEditor> panel;
    std::unique_ptr<juce::Component> window;
};
} // namespace TestSupport
