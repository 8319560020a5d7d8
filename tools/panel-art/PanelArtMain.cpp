// Draws the panel's pictures and writes them as PNG files:
//   orvel-panel-art <output folder> <regular font file> <bold font file>
// The build runs it and embeds the files it writes.

#include "FramedPngWriter.h"
#include "FrontPlatePainter.h"
#include "KnobStripPainter.h"
#include "LogoPainter.h"
#include "MenuButtonPainter.h"
#include "MeterFramePainter.h"
#include "PanelLayout.h"
#include "SwitchCapPainter.h"

#include <iostream>

namespace
{
// The file is deleted first because a FileOutputStream opened on an existing file writes after its
// old contents. Returns false when the file cannot be opened or the encoding fails.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 means wrong usage and 1 means any other failure.
    if (argc != 4)
    {
        std::cerr << "usage: orvel-panel-art <output folder> <regular font> <bold font>\n";
        return 2;
    }

    // Relative paths are taken from the working directory.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto workingFile = [] (const char* path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (
            juce::String (juce::CharPointer_UTF8 (path)));
    };

    PanelTypefaces typefaces;
    juce::String error;

    // The fonts load before the folder is created, so a font failure leaves nothing on disk.
    if (!typefaces.load (workingFile (argv[2]), workingFile (argv[3]), error))
    {
        std::cerr << "orvel-panel-art: " << error << "\n";
        return 1;
    }

    if (!folder.createDirectory())
    {
        std::cerr << "orvel-panel-art: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Every picture is rendered here, before any file is written.
    const std::pair<const char*, juce::Image> pictures[] = {
        // The plate is opaque: without an alpha channel it decodes and draws
        // as a plain copy.
        { "OrvelRCFront.png", FrontPlatePainter::render (typefaces).convertedToFormat (juce::Image::RGB) },
        { "KnobOff.png", SwitchCapPainter::render (false) },
        { "KnobOn.png", SwitchCapPainter::render (true) },
        { "RahmenOrvel.png", MeterFramePainter::render (typefaces) },
        { "Menu.png", MenuButtonPainter::render (false) },
        { "Menu_Down.png", MenuButtonPainter::render (true) },
        { "logo.png", LogoPainter::render (typefaces) },
    };

    // The knob strip goes through FramedPngWriter with its frame size and is written first. Any
    // failure ends the run at once, and files already written stay in place.
    if (!FramedPngWriter::write (KnobStripPainter::render(), PanelLayout::knobFrameSize,
                                 folder.getChildFile ("Potiv2.png")))
    {
        std::cerr << "orvel-panel-art: cannot write Potiv2.png\n";
        return 1;
    }

    for (const auto& [name, image] : pictures)
    {
        if (!writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "orvel-panel-art: cannot write " << name << "\n";
            return 1;
        }
    }

    return 0;
}
