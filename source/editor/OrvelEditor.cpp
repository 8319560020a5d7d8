#include "OrvelEditor.h"

#include <BinaryData.h>

#include <tuple>

#include "BackgroundImage.h"
#include "MessageThreadCall.h"
#include "OrvelImageManager.h"
#include "OrvelMeterNeedle.h"
#include "SliderWithOverrideLED.h"
#include "StateIdentifiers.h"
#include "VUMeterComponent.h"
#include "core/FrontPanelPlaces.h"
#include "core/PluginProcessor.h"

using namespace StateIdentifiers;

namespace
{
// Kept because the design names it and presets carry it; nothing here reads it back.
const juce::Identifier meterImageNumber ("meterImageNumber");

namespace Places = YAV::FrontPanelPlaces;

juce::Rectangle<int> toRectangle (const Places::Rect& place)
{
    return { place.x, place.y, place.width, place.height };
}

// The preset bar fills the strip above the plate, right of the menu button.
const juce::Rectangle<int> presetPanelBounds (80, 0, Places::designWidth - 80, Places::plateTop);
const juce::Rectangle<int> deviceIpBounds (2044, 55, 401, 40);
const juce::Rectangle<int> settingsWindowBounds (100, 100, 400, 300);
constexpr int searchingLabelHeight = 80;

constexpr float dimmedAlpha = 0.5f;

// The preset bar comes first when Tab walks the panel; the menu button next.
constexpr int presetBarFocusOrder = 1;

/** The address label's typeface, made from the embedded font once and kept
    for every panel until the process ends. */
juce::Typeface::Ptr getAddressTypeface()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::BeatriceRegular_ttf, (size_t)BinaryData::BeatriceRegular_ttfSize);
    return typeface;
}

/** The panel's controls stand in two rows; a switch beside a row of knobs
    sits a little lower than they do, so the rows are told apart by the
    panel's halves, not by exact tops. */
template<typename Row>
bool isInLowerRow (const Row& row)
{
    return row.y + row.height / 2 >= Places::designHeight / 2;
}

bool hasVisibleText (const juce::String& text)
{
    return text.trim().isNotEmpty();
}
} // namespace

OrvelEditor::OrvelEditor (YAV::PluginProcessor& p, juce::AudioProcessorValueTreeState& parameters)
    : apvts (parameters)
    , processor (p)
{
    // paint covers every pixel: nothing behind the panel needs drawing.
    setOpaque (true);

    settingsWindow = std::make_unique<SettingsWindow>();

    menuImage = juce::ImageCache::getFromMemory (BinaryData::Menu_png, BinaryData::Menu_pngSize);
    menuDownImage =
        juce::ImageCache::getFromMemory (BinaryData::Menu_Down_png, BinaryData::Menu_Down_pngSize);

    imageManager = std::make_shared<OrvelImageManager>();
    frontPlateImage = imageManager->getBackgroundImage();
    frontPlate = std::make_unique<YAV::BackgroundImage> (frontPlateImage);
    switchOffImage = imageManager->switchOffImage.get();
    switchOnImage = imageManager->switchOnImage.get();
    knobStripImage = imageManager->knobFilmStrip.get();

    if (!apvts.state.hasProperty (meterImageNumber))
        apvts.state.setProperty (meterImageNumber, 0, nullptr);

    presetPanel = std::make_unique<Gui::PresetPanel> (*processor.presetManager);
    menuButton = std::make_unique<PanelButton> ("MenuButton");
    menuButton->setTitle ("Menu");

    createControls();

    deviceSettings = std::make_unique<DeviceSettingsComponent> (apvts);
    plugInSettings = std::make_unique<PlugInSettingsComponent> (apvts);

    deviceIpValue.referTo (apvts.state.getPropertyAsValue (DEVICE_IP, nullptr));

    needle = std::make_unique<YAV::OrvelMeterNeedle> (juce::Colours::white);
    meter = std::make_unique<VUMeterComponent>();

    if (auto* frame = imageManager->getMeterImage (0))
        meter->setImage (*frame);

    // The frame is only a picture; its top reaches into the preset bar,
    // whose ">" must keep its clicks.
    meter->setInterceptsMouseClicks (false, false);

    addAndMakeVisible (*meter);

    apvts.state.addListener (this);

    mouseDragValue.referTo (apvts.state.getPropertyAsValue (MOUSE_DRAG, nullptr));

    menuButton->onClick = [this] { showMainMenu(); };

    setDeviceAvailable (isDeviceAvailable());

    addAndMakeVisible (*needle);

    createLabels();
    updateDeviceIpLabel();
    createReadout();
    setFocusOrder();

    keepPresetPanelInFront();
}

OrvelEditor::~OrvelEditor()
{
    apvts.state.removeListener (this);
    readout.reset();

    // A burst of keys or a drag still open ends while the host can still hear it.
    for (auto* knob : knobs)
        knob->getSlider().endKeyGesture();

    endGesturesCutShort();

    // The framework leaves a menu open when its button goes. While ours is
    // open it is the only menu on screen; closing it reports nothing here.
    if (mainMenuOpen)
        juce::PopupMenu::dismissAllActiveMenus();

    mainMenu.reset();
    menuButton.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
    knobs.clear();
    switches.clear();
}

//==============================================================================
void OrvelEditor::createControls()
{
    addAndMakeVisible (*presetPanel);
    addAndMakeVisible (*frontPlate);
    addAndMakeVisible (*menuButton);

    menuButton->setLookAndFeel (&panelLook);
    menuButton->setImages (true, true, false, menuImage, 1.0f, {}, menuImage, 1.0f, {}, menuDownImage, 1.0f,
                           {}, 0.0f);

    for (auto* row : processor.knobLayouts)
        createKnob (*row);

    for (auto* row : processor.buttonLayouts)
        createSwitch (*row);
}

void OrvelEditor::createKnob (const KnobLayout& row)
{
    const auto id = row.parameterId.getParamID();
    auto knob = std::make_unique<YAV::SliderWithOverrideLED> (findParameterTree (row));
    auto& slider = knob->getSlider();
    auto* parameter = apvts.getParameter (id);

    if (parameter != nullptr)
        sliderAttachments.push_back (
            std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr));
    else
        sliderAttachments.push_back (nullptr);

    slider.setLookAndFeel (&panelLook);
    slider.setTitle (row.name);

    if (knobStripImage != nullptr)
        panelLook.setKnobImage (*knobStripImage);

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // While a knob is dragged the unit's stream must not pull it back. The
    // attachment begins and ends the host's gesture around the same calls.
    slider.onDragStart = [this, parameter]
    {
        if (parameter != nullptr)
            knobsInGesture.addIfNotAlreadyThere (parameter);

        setMouseDragging (true);
    };
    slider.onDragEnd = [this, parameter]
    {
        knobsInGesture.removeAllInstancesOf (parameter);
        setMouseDragging (false);
    };

    addAndMakeVisible (*knob);
    knobs.add (knob.release());
}

juce::ValueTree OrvelEditor::findParameterTree (const KnobLayout& row) const
{
    return apvts.state.getChildWithProperty ("id", row.parameterId.getParamID());
}

void OrvelEditor::createSwitch (const ButtonLayout& row)
{
    auto button = std::make_unique<PanelSwitch>();
    button->setTitle (row.name);
    const auto id = row.parameterId.getParamID();

    if (auto* parameter = apvts.getParameter (id))
        buttonAttachments.push_back (
            std::make_unique<juce::ButtonParameterAttachment> (*parameter, *button, nullptr));
    else
        buttonAttachments.push_back (nullptr);

    const auto off = switchOffImage != nullptr ? *switchOffImage : juce::Image();
    const auto on = switchOnImage != nullptr ? *switchOnImage : juce::Image();
    button->setImages (true, true, true, off, 1.0f, {}, off, 1.0f, {}, on, 1.0f, {}, 0.0f);
    button->setLookAndFeel (&panelLook);

    addAndMakeVisible (*button);
    switches.add (button.release());
}

void OrvelEditor::createLabels()
{
    searchingLabel = std::make_unique<juce::Label> (
        "searching", juce::String::fromUTF8 ("Searching for device\xe2\x80\xa6"));
    searchingLabel->setJustificationType (juce::Justification::centred);
    searchingLabel->setFont (juce::Font (64.0f));
    searchingLabel->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    searchingLabel->setInterceptsMouseClicks (false, false);
    addChildComponent (*searchingLabel);
    searchingLabel->setVisible ((bool)apvts.state[DEVICE_FINDER_SEARCHING]);

    deviceIpLabel = std::make_unique<juce::Label> ("deviceIp", juce::String());
    deviceIpLabel->setJustificationType (juce::Justification::centredRight);
    deviceIpLabel->setFont (juce::Font (getAddressTypeface()).withHeight (36.0f));
    deviceIpLabel->setColour (juce::Label::textColourId, juce::Colour (0xd9ffffff));
    deviceIpLabel->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*deviceIpLabel);
}

void OrvelEditor::createReadout()
{
    readout = std::make_unique<ControlReadout>();
    addChildComponent (*readout);

    // The plate prints the upper row's knob names above them, the lower
    // row's and the switches' below: the read-out keeps clear of them.
    for (int i = 0; i < knobs.size() && i < processor.knobLayouts.size(); ++i)
        readout->watchKnob (*knobs[i], isInLowerRow (*processor.knobLayouts[i])
                                           ? ControlReadout::NameSide::below
                                           : ControlReadout::NameSide::above);

    for (auto* button : switches)
        readout->watchSwitch (*button, ControlReadout::NameSide::below);
}

void OrvelEditor::setFocusOrder()
{
    // Tab follows the panel as it is read: the preset bar, the menu button,
    // then the knobs and switches row by row, left to right.
    struct Placed
    {
        juce::Component* control;
        bool lowerRow;
        int x;
    };

    std::vector<Placed> controls;
    const auto add = [&] (juce::Component* control, int x, int y, int height) {
        controls.push_back ({ control, y + height / 2 >= Places::designHeight / 2, x });
    };

    for (int i = 0; i < knobs.size() && i < processor.knobLayouts.size(); ++i)
        add (knobs[i], processor.knobLayouts[i]->x, processor.knobLayouts[i]->y,
             processor.knobLayouts[i]->height);

    for (int i = 0; i < switches.size() && i < processor.buttonLayouts.size(); ++i)
        add (switches[i], processor.buttonLayouts[i]->x, processor.buttonLayouts[i]->y,
             processor.buttonLayouts[i]->height);

    std::stable_sort (controls.begin(), controls.end(),
                      [] (const Placed& a, const Placed& b)
                      { return std::tie (a.lowerRow, a.x) < std::tie (b.lowerRow, b.x); });

    presetPanel->setExplicitFocusOrder (presetBarFocusOrder);
    menuButton->setExplicitFocusOrder (presetBarFocusOrder + 1);
    int order = presetBarFocusOrder + 1;

    for (const auto& placed : controls)
        placed.control->setExplicitFocusOrder (++order);
}

//==============================================================================
void OrvelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void OrvelEditor::resized()
{
    presetPanel->setBounds (presetPanelBounds);

    frontPlate->setBounds (0, Places::plateTop, getWidth(),
                           (int)((float)getHeight() * Places::plateVerticalScale));

    for (int i = 0; i < knobs.size() && i < processor.knobLayouts.size(); ++i)
    {
        const auto* row = processor.knobLayouts[i];
        knobs[i]->setBounds (row->x, row->y, row->width, row->height);
    }

    for (int i = 0; i < switches.size() && i < processor.buttonLayouts.size(); ++i)
    {
        const auto* row = processor.buttonLayouts[i];
        switches[i]->setBounds (row->x, row->y, row->width, row->height);
    }

    meter->setBounds (toRectangle (Places::meterFrame));
    needle->setBounds (toRectangle (Places::meterNeedle));
    searchingLabel->setBounds (0, Places::plateTop, getWidth(), searchingLabelHeight);
    deviceIpLabel->setBounds (deviceIpBounds);
    menuButton->setBounds (toRectangle (Places::menuButton));
    settingsWindow->setBounds (settingsWindowBounds);
}

bool OrvelEditor::isBackground (const juce::Component* component) const
{
    return component == this || component == frontPlate.get() || component == needle.get();
}

//==============================================================================
void OrvelEditor::mouseDrag (const juce::MouseEvent&)
{
    setMouseDragging (true);
}

void OrvelEditor::mouseUp (const juce::MouseEvent&)
{
    setMouseDragging (false);
}

void OrvelEditor::setMouseDragging (bool dragging)
{
    mouseDragValue = dragging;
}

// A panel closed in the middle of a drag never sees the mouse come up, and
// neither the slider nor its attachment ends the gesture as they go: the host
// would hold the parameter for good, and the processor would leave it to the
// editor's hand, deaf to the unit.
void OrvelEditor::endGesturesCutShort()
{
    for (auto* parameter : knobsInGesture)
        parameter->endChangeGesture();

    knobsInGesture.clear();

    if ((bool)mouseDragValue.getValue())
        setMouseDragging (false);
}

//==============================================================================
void OrvelEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == COMP)
    {
        // The needle reads its target on its own timer, from any thread.
        needle->setLevel ((float)apvts.state[COMP]);
        return;
    }

    if (property == YAV::ARBITRATION_REASON)
    {
        const auto reason = apvts.state[YAV::ARBITRATION_REASON].toString();

        if (reason.isEmpty())
            return;

        YAV::MessageThreadCall::runOrPost (this, [reason] (OrvelEditor& panel)
                                           { panel.showInfo ("Device unavailable", reason); });

        return;
    }

    if (property == DEVICE_IP || property == DEVICE_FINDER_SEARCHING || property == CONNECTION ||
        property == UDP_CONNECTED)
    {
        YAV::MessageThreadCall::runOrPost (this, [property] (OrvelEditor& panel)
                                           { panel.refreshConnectionUi (property); });
    }
}

void OrvelEditor::valueTreeRedirected (juce::ValueTree&)
{
    // A preset load hands the state a new tree: keep every binding on the
    // tree the processor reads. The old tree's children are never written
    // again, so a knob left on them would miss the unit's override flags.
    deviceIpValue.referTo (apvts.state.getPropertyAsValue (DEVICE_IP, nullptr));
    mouseDragValue.referTo (apvts.state.getPropertyAsValue (MOUSE_DRAG, nullptr));

    for (int i = 0; i < knobs.size() && i < processor.knobLayouts.size(); ++i)
        knobs[i]->setParameterTree (findParameterTree (*processor.knobLayouts[i]));
}

//==============================================================================
bool OrvelEditor::isDeviceAvailable() const
{
    const auto& state = apvts.state;

    return hasVisibleText (state[DEVICE_IP].toString()) && !(bool)state[DEVICE_FINDER_SEARCHING] &&
           (bool)state[CONNECTION] && (bool)state[UDP_CONNECTED];
}

void OrvelEditor::setDeviceAvailable (bool available)
{
    const auto alpha = available ? 1.0f : dimmedAlpha;

    for (auto* knob : knobs)
    {
        knob->setAlpha (alpha);
        knob->setEnabled (available);
    }

    for (auto* button : switches)
        button->setEnabled (available);

    for (auto* meterPart : std::initializer_list<juce::Component*>{ meter.get(), needle.get() })
    {
        meterPart->setEnabled (available);
        meterPart->setAlpha (alpha);
    }

    frontPlate->setEnabled (available);
}

void OrvelEditor::refreshConnectionUi (const juce::Identifier& property)
{
    const auto& state = apvts.state;

    searchingLabel->setVisible ((bool)state[DEVICE_FINDER_SEARCHING]);

    if (property == DEVICE_IP && !hasVisibleText (state[DEVICE_IP].toString()))
        replacePresetPanel();

    setDeviceAvailable (isDeviceAvailable());
    updateDeviceIpLabel();
}

void OrvelEditor::updateDeviceIpLabel()
{
    if (deviceIpLabel == nullptr)
        return;

    const auto address = apvts.state[DEVICE_IP].toString();
    juce::String text;

    if (!(bool)apvts.state[DEVICE_FINDER_SEARCHING])
        text = hasVisibleText (address) ? address : juce::String::fromUTF8 ("\xe2\x80\x94");

    deviceIpLabel->setText (text, juce::dontSendNotification);
}

void OrvelEditor::replacePresetPanel()
{
    presetPanel = std::make_unique<Gui::PresetPanel> (*processor.presetManager);
    presetPanel->setExplicitFocusOrder (presetBarFocusOrder);
    addAndMakeVisible (*presetPanel);
    presetPanel->setBounds (presetPanelBounds);
    keepPresetPanelInFront();
}

void OrvelEditor::keepPresetPanelInFront()
{
    // The meter frame's top lies under the bar: the bar stays in front of it,
    // so that ">" is drawn whole, and a rebuilt bar leaves the panel looking
    // as it did. The read-out of a knob in the upper row reaches into the bar
    // and goes over it. The menu button overlaps nothing; it stays on top.
    presetPanel->toFront (false);

    if (readout != nullptr)
        readout->toFront (false);

    menuButton->toFront (false);
}
