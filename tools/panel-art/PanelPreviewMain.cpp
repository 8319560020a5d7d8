// Writes screenshots of the embedded pictures as the editor's widgets draw
// them: each picture, a column of knobs at minimum, middle and maximum, the
// switches off and on, the meter at a few levels and the whole panel put
// together at the design size.
//   orvel-panel-preview <output folder>

#include "PanelLayout.h"

#include "editor/BackgroundImage.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/OrvelImageManager.h"
#include "editor/OrvelMeterNeedle.h"
#include "editor/SliderWithOverrideLED.h"

#include "StateIdentifiers.h"
#include "editor/VUMeterComponent.h"

#include <BinaryData.h>

#include <iostream>

namespace
{
// The old file is deleted first; the && skips encoding when the file cannot be opened.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// Takes the whole component with its children, at scale 1.
juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Puts the panel's pieces where the front panel puts them, without the
    processor: enough to see how the pictures fit together. */
struct PanelMockup : public juce::Component
{
    // plate is built from images, which works because members are built in declaration order and
    // images is declared before plate.
    explicit PanelMockup (float meterLevel)
        : plate (images.getBackgroundImage())
        , needle (juce::Colours::white)
    {
        addAndMakeVisible (plate);
        lookAndFeel.setKnobImage (*images.knobFilmStrip);

        // Knob n starts at n x 255/8 (0, 31.875, 63.75 and so on), so each knob shows a different
        // position.
        float value = 0.0f;

        for (const auto& row : PanelLayout::knobs)
        {
            // Each knob's state as the processor keeps it, with its override flag.
            juce::ValueTree param ("PARAM");
            juce::ValueTree flag (StateIdentifiers::MANUAL_OVERRIDE);
            flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, false, nullptr);
            param.appendChild (flag, nullptr);
            // knobTrees keeps each knob's tree, so the first knob's override flag can still be
            // changed after all the knobs are built.
            knobTrees.add (param);

            auto* knob = knobs.add (new YAV::SliderWithOverrideLED (param));
            knob->getSlider().setLookAndFeel (&lookAndFeel);
            knob->getSlider().setSliderStyle (juce::Slider::RotaryVerticalDrag);
            knob->getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob->getSlider().setRange (0.0, 255.0);
            knob->getSlider().setValue (value);
            value += 255.0f / 8.0f;
            knob->setBounds (row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height);
            addAndMakeVisible (knob);
        }

        // The unit holds Low Boost by hand: its lamp is lit.
        knobTrees.getReference (0).getChild (0).setProperty (StateIdentifiers::MANUAL_OVERRIDE, true,
                                                             nullptr);

        // Switches alternate off, on, off, starting from the first.
        bool on = false;

        for (const auto& row : PanelLayout::switches)
        {
            auto* button = switches.add (new juce::ImageButton());
            // Normal and hover show the off picture and down shows the on picture. A toggled-on
            // ImageButton also draws its down image, so switches that are on show the on picture.
            button->setImages (true, true, true, *images.switchOffImage, 1.0f, {}, *images.switchOffImage,
                               1.0f, {}, *images.switchOnImage, 1.0f, {});
            button->setClickingTogglesState (true);
            button->setToggleState (on, juce::dontSendNotification);
            on = !on;
            button->setBounds (row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height);
            addAndMakeVisible (button);
        }

        meter.setImage (*images.getMeterImage (0));
        addAndMakeVisible (meter);
        addAndMakeVisible (needle);
        // The timer is stopped and the callback stepped 200 times by hand, so the needle's
        // position at snapshot time does not depend on real time passing.
        needle.stopTimer();
        needle.setLevel (meterLevel);

        for (int i = 0; i < 200; ++i)
            needle.timerCallback();

        menu.setImages (
            true, false, false,
            juce::ImageCache::getFromMemory (BinaryData::Menu_png, BinaryData::Menu_pngSize), 1.0f, {}, {},
            1.0f, {},
            juce::ImageCache::getFromMemory (BinaryData::Menu_Down_png, BinaryData::Menu_Down_pngSize), 1.0f,
            {});
        addAndMakeVisible (menu);

        // setSize triggers resized, which places the plate, meter, needle and menu; the knobs and
        // switches were placed above.
        setSize (PanelLayout::designWidth, PanelLayout::designHeight);
    }

    // Each slider's look-and-feel is cleared before the members, the look-and-feel among them, are
    // destroyed.
    ~PanelMockup() override
    {
        for (auto* knob : knobs)
            knob->getSlider().setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        using namespace PanelLayout;
        // The plate starts at plateTop and is squeezed to plateVerticalScale of the panel's
        // height.
        plate.setBounds (0, plateTop, getWidth(), (int)((float)getHeight() * plateVerticalScale));
        meter.setBounds (meterFrame.x, meterFrame.y, meterFrame.width, meterFrame.height);
        needle.setBounds (meterNeedle.x, meterNeedle.y, meterNeedle.width, meterNeedle.height);
        menu.setBounds (menuButton.x, menuButton.y, menuButton.width, menuButton.height);
    }

    juce::Array<juce::ValueTree> knobTrees;
    OrvelImageManager images;
    LookAndFeelSlider lookAndFeel;
    YAV::BackgroundImage plate;
    juce::OwnedArray<YAV::SliderWithOverrideLED> knobs;
    juce::OwnedArray<juce::ImageButton> switches;
    VUMeterComponent meter;
    YAV::OrvelMeterNeedle needle;
    juce::ImageButton menu;
};

juce::Image knobColumn (PanelMockup& panel)
{
    // The column uses the first knob's size: three knobs stacked at minimum, middle and maximum,
    // each over the plate behind it.
    const auto& row = PanelLayout::knobs.front().bounds;
    juce::Image column (juce::Image::ARGB, row.width, row.height * 3, true);
    juce::Graphics g (column);

    // The plate behind each knob, as on the panel.
    const auto plateArea = juce::Rectangle<int> (row.x, row.y, row.width, row.height);
    // The knob's panel rectangle, shifted up 50 units, is cut from the plate's own snapshot.
    const auto background = snapshot (panel.plate).getClippedImage (plateArea.translated (0, -50));

    int y = 0;

    for (double value : { 0.0, 127.5, 255.0 })
    {
        // Each pass builds a fresh knob on an empty tree and clears its look-and-feel before it is
        // destroyed at the end of the pass.
        YAV::SliderWithOverrideLED knob ({});
        knob.getSlider().setLookAndFeel (&panel.lookAndFeel);
        knob.getSlider().setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.getSlider().setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.getSlider().setRange (0.0, 255.0);
        knob.getSlider().setValue (value);
        knob.setSize (row.width, row.height);

        g.drawImageAt (background, 0, y);
        g.drawImageAt (snapshot (knob), 0, y);
        knob.getSlider().setLookAndFeel (nullptr);
        y += row.height;
    }

    return column;
}

juce::Image stripContactSheet (const juce::Image& strip)
{
    // Every twentieth frame and the last, side by side.
    const int frame = strip.getWidth();
    // Frames are square, so the strip's width is the frame size; this list needs a strip of at
    // least 180 frames.
    const int frames[] = { 0, 20, 40, 60, 80, 100, 120, 140, 160, 179 };
    juce::Image sheet (juce::Image::ARGB, frame * (int)std::size (frames), frame, true);
    juce::Graphics g (sheet);
    // The grey ground makes the frames' transparent parts visible.
    g.fillAll (juce::Colour (0xff303033));

    // Frame n is read from y = n x frame size.
    for (size_t i = 0; i < std::size (frames); ++i)
        g.drawImage (strip, (int)i * frame, 0, frame, frame, 0, frames[i] * frame, frame, frame);

    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvel-panel-preview <output folder>\n";
        return 2;
    }

    // Components and their snapshots need JUCE's GUI runtime to be set up first.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The result is ignored; a folder that cannot be made shows up as write failures.
    folder.createDirectory();

    bool ok = true;
    // A failure is reported and remembered but does not stop the remaining files, and any failure
    // makes the exit code 1.
    const auto write = [&] (const juce::Image& image, const char* name)
    {
        if (!writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "orvel-panel-preview: cannot write " << name << "\n";
            ok = false;
        }
    };

    {
        // The mockup shows the needle at level 110; the single pictures below come from its image
        // manager.
        PanelMockup panel (110.0f);
        write (snapshot (panel), "panel.png");
        write (knobColumn (panel), "knob-column-min-mid-max.png");
        // A fixed crop of the panel snapshot, named for the lit lamp.
        write (snapshot (panel).getClippedImage ({ 340, 40, 400, 410 }), "low-boost-lamp-lit.png");
        write (*panel.images.getBackgroundImage(), "front-plate.png");
        write (stripContactSheet (*panel.images.knobFilmStrip), "knob-strip-frames.png");
        write (*panel.images.switchOffImage, "switch-off.png");
        write (*panel.images.switchOnImage, "switch-on.png");
        write (*panel.images.getMeterImage (0), "meter-frame.png");
        write (juce::ImageCache::getFromMemory (BinaryData::Menu_png, BinaryData::Menu_pngSize), "menu.png");
        write (juce::ImageCache::getFromMemory (BinaryData::Menu_Down_png, BinaryData::Menu_Down_pngSize),
               "menu-pressed.png");
        write (juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize), "logo.png");

        const auto meterArea =
            juce::Rectangle<int> (PanelLayout::meterFrame.x, PanelLayout::meterFrame.y,
                                  PanelLayout::meterFrame.width, PanelLayout::meterFrame.height);

        for (float level : { 0.0f, 127.5f, 255.0f })
        {
            // A new mockup is built for each level because the level is only set in the
            // constructor; each snapshot is cropped to the meter frame.
            PanelMockup atLevel (level);
            write (snapshot (atLevel).getClippedImage (meterArea),
                   ("meter-" + juce::String ((int)level) + ".png").toRawUTF8());
        }
    }

    return ok ? 0 : 1;
}
