// Every saved fuzz reproducer (fuzz/regressions/<Name>/*), fed once to the
// harness its fuzz program calls, in the plain build: a reproducer that
// crashes, fails a harness check or hangs fails here too, not only in the
// sanitizer step. Each case runs in a program of its own (CTest lists them
// one by one), so each harness starts from a fresh rig.

#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#define ORVEL_FUZZ_HARNESS_DECLARATION(name)                                                                 \
    extern "C" int orvelFuzz##name (const uint8_t* data, size_t size);
ORVEL_FUZZ_HARNESS_DECLARATION (Datagram)
ORVEL_FUZZ_HARNESS_DECLARATION (JsonText)
ORVEL_FUZZ_HARNESS_DECLARATION (DeviceInfo)
ORVEL_FUZZ_HARNESS_DECLARATION (HttpReply)
ORVEL_FUZZ_HARNESS_DECLARATION (DiscoveryReply)
ORVEL_FUZZ_HARNESS_DECLARATION (Beacon)
ORVEL_FUZZ_HARNESS_DECLARATION (HostState)
ORVEL_FUZZ_HARNESS_DECLARATION (PresetFile)
ORVEL_FUZZ_HARNESS_DECLARATION (SettingsFile)
#undef ORVEL_FUZZ_HARNESS_DECLARATION

namespace
{
using Harness = int (*) (const uint8_t*, size_t);

struct NamedHarness
{
    const char* name;
    Harness harness;
};

/** The harnesses each folder of reproducers goes through: its own program's,
    and for a reproducer found on a shortcut (the data parser alone), also
    the whole road from the socket. */
const std::map<std::string, std::vector<NamedHarness>>& harnessesOfFolders()
{
    static const std::map<std::string, std::vector<NamedHarness>> harnesses{
        { "Datagram", { { "Datagram", orvelFuzzDatagram } } },
        { "JsonText", { { "JsonText", orvelFuzzJsonText }, { "Datagram", orvelFuzzDatagram } } },
        { "DeviceInfo", { { "DeviceInfo", orvelFuzzDeviceInfo } } },
        { "HttpReply", { { "HttpReply", orvelFuzzHttpReply } } },
        { "DiscoveryReply", { { "DiscoveryReply", orvelFuzzDiscoveryReply } } },
        { "Beacon", { { "Beacon", orvelFuzzBeacon } } },
        { "HostState", { { "HostState", orvelFuzzHostState } } },
        { "PresetFile", { { "PresetFile", orvelFuzzPresetFile } } },
        { "SettingsFile", { { "SettingsFile", orvelFuzzSettingsFile } } },
    };
    return harnesses;
}

struct Reproducer
{
    std::string folder, harnessName;
    Harness harness = nullptr;
    juce::File file;
};

// Names the reproducer in CTest's list and in failures, rather than its bytes.
void PrintTo (const Reproducer& reproducer, std::ostream* out)
{
    *out << reproducer.folder << "/" << reproducer.file.getFileName() << " through "
         << reproducer.harnessName;
}

juce::File regressionsFolder()
{
    return juce::File (ORVEL_FUZZ_DIR).getChildFile ("regressions");
}

std::vector<Reproducer> allReproducers()
{
    std::vector<Reproducer> reproducers;

    for (const auto& folder : regressionsFolder().findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = folder.getFileName().toStdString();
        const auto found = harnessesOfFolders().find (name);
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        files.sort();

        for (const auto& file : files)
        {
            if (found == harnessesOfFolders().end())
                reproducers.push_back ({ name, "none", nullptr, file });
            else
                for (const auto& harness : found->second)
                    reproducers.push_back ({ name, harness.name, harness.harness, file });
        }
    }

    return reproducers;
}

std::string caseName (const ::testing::TestParamInfo<Reproducer>& info)
{
    auto name = info.param.folder + "_" + info.param.file.getFileName().toStdString() + "_through_" +
                info.param.harnessName;

    for (auto& c : name)
        if (!std::isalnum ((unsigned char)c))
            c = '_';

    return name;
}

class FuzzRegression : public ::testing::TestWithParam<Reproducer>
{
};

/** Ends the rigs, and their threads, before the program begins to exit. */
class RigsEndBeforeExit : public ::testing::Environment
{
public:
    void TearDown() override { FuzzSupport::destroyRigs(); }
};

const auto* const rigsEndBeforeExit = ::testing::AddGlobalTestEnvironment (new RigsEndBeforeExit());
} // namespace

TEST_P (FuzzRegression, IsTakenByTheHarnessOfItsProgram)
{
    const auto& reproducer = GetParam();
    ASSERT_NE (reproducer.harness, nullptr) << "no harness replays the reproducers of fuzz/regressions/"
                                            << reproducer.folder << " (tests/fuzz/FuzzRegressionTests.cpp)";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (reproducer.file.loadFileAsData (bytes)) << reproducer.file.getFullPathName();

    // A failed check of the harness ends the program (as in the fuzz run).
    EXPECT_EQ (reproducer.harness (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), 0);
}

INSTANTIATE_TEST_SUITE_P (Saved, FuzzRegression, ::testing::ValuesIn (allReproducers()), caseName);

TEST (FuzzRegressions, AreThere)
{
    EXPECT_FALSE (allReproducers().empty()) << regressionsFolder().getFullPathName();
}
