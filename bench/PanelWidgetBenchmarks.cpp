#include <benchmark/benchmark.h>

#include "editor/FramedPngImage.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/OrvelImageManager.h"
#include "editor/OrvelMeterNeedle.h"

#include <BinaryData.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
struct EmbeddedPicture
{
    const char* data;
    int size;
};

const EmbeddedPicture allPictures[] = {
    { BinaryData::OrvelRCFront_png, BinaryData::OrvelRCFront_pngSize },
    { BinaryData::Potiv2_png, BinaryData::Potiv2_pngSize },
    { BinaryData::KnobOff_png, BinaryData::KnobOff_pngSize },
    { BinaryData::KnobOn_png, BinaryData::KnobOn_pngSize },
    { BinaryData::RahmenOrvel_png, BinaryData::RahmenOrvel_pngSize },
    { BinaryData::Menu_png, BinaryData::Menu_pngSize },
    { BinaryData::Menu_Down_png, BinaryData::Menu_Down_pngSize },
    { BinaryData::logo_png, BinaryData::logo_pngSize },
};

double decodedBytes (const juce::Image& image)
{
    const auto bytesPerPixel = image.hasAlphaChannel() ? 4.0 : 3.0;

    // A film strip read frame by frame holds only the frames drawn so far.
    if (FramedPngImage::isFramed (image))
        return (double)FramedPngImage::countDecodedFrames (image) * (double)image.getWidth() *
               (double)image.getWidth() * bytesPerPixel;

    return (double)image.getWidth() * (double)image.getHeight() * bytesPerPixel;
}
} // namespace

// One knob redrawn at a new value: the film-strip frame scaled into the
// knob's 194 x 179 on the panel.
static void BM_KnobRepaint (benchmark::State& state)
{
    OrvelImageManager images;
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setKnobImage (*images.knobFilmStrip);

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 255.0);
    knob.setSize (194, 179);

    juce::Image target (juce::Image::ARGB, 194, 179, true);
    double value = 0.0;

    for (auto _ : state)
    {
        value = value >= 255.0 ? 0.0 : value + 1.7;
        knob.setValue (value, juce::dontSendNotification);
        juce::Graphics g (target);
        knob.paintEntireComponent (g, false);
    }

    knob.setLookAndFeel (nullptr);
}
BENCHMARK (BM_KnobRepaint);

// One tick of the needle: the easing step and its repaint of 188 x 96.
static void BM_NeedleStep (benchmark::State& state)
{
    YAV::OrvelMeterNeedle needle (juce::Colours::white);
    needle.stopTimer();
    needle.setSize (188, 96);
    juce::Image target (juce::Image::ARGB, 188, 96, true);
    int tick = 0;

    for (auto _ : state)
    {
        needle.setLevel ((++tick / 20) % 2 == 0 ? 255.0f : 0.0f);
        needle.timerCallback();
        juce::Graphics g (target);
        needle.paintEntireComponent (g, false);
    }
}
BENCHMARK (BM_NeedleStep);

// Decoding every embedded picture whole, as the first editor of a process
// did before the knob strip was read frame by frame (the cache is bypassed,
// so each iteration decodes again).
static void BM_FirstDecodeOfAllPictures (benchmark::State& state)
{
    double bytes = 0.0;

    for (auto _ : state)
    {
        bytes = 0.0;

        for (const auto& picture : allPictures)
        {
            auto image = juce::ImageFileFormat::loadFrom (picture.data, (size_t)picture.size);
            bytes += decodedBytes (image);
            benchmark::DoNotOptimize (image);
        }
    }

    state.counters["decodedMB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK (BM_FirstDecodeOfAllPictures)->Unit (benchmark::kMillisecond)->Iterations (5);

// What the first editor of a process decodes now: the panel's pictures, and
// of the knob strip only the nine frames its knobs show.
static void BM_FirstDecodeOfWhatAPanelShows (benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const auto* picture : { &allPictures[0], &allPictures[2], &allPictures[3], &allPictures[4] })
            benchmark::DoNotOptimize (juce::ImageFileFormat::loadFrom (picture->data, (size_t)picture->size));

        const auto strip = FramedPngImage::load (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);

        for (int frame = 0; frame < 180; frame += 20)
            benchmark::DoNotOptimize (strip.getPixelAt (125, frame * 250 + 125));
    }
}
BENCHMARK (BM_FirstDecodeOfWhatAPanelShows)->Unit (benchmark::kMillisecond)->Iterations (5);

// What the front panels' image managers hold in one process: the pixel
// buffers they share, counted once each, for 1 and for 8 open panels.
static void BM_ImageManagersHold (benchmark::State& state)
{
    double heldBytes = 0.0;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<OrvelImageManager>> panels;

        for (int i = 0; i < state.range (0); ++i)
            panels.push_back (std::make_unique<OrvelImageManager>());

        std::set<const juce::ImagePixelData*> buffers;
        heldBytes = 0.0;

        for (const auto& panel : panels)
            for (const auto* image :
                 { panel->knobFilmStrip.get(), panel->switchOffImage.get(), panel->switchOnImage.get(),
                   panel->getBackgroundImage(), panel->getMeterImage (0) })
                if (buffers.insert (image->getPixelData()).second)
                    heldBytes += decodedBytes (*image);
    }

    state.counters["heldMB"] = heldBytes / (1024.0 * 1024.0);
}
BENCHMARK (BM_ImageManagersHold)->Arg (1)->Arg (8)->Unit (benchmark::kMillisecond);
