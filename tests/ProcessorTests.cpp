#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "StateIdentifiers.h"

using namespace StateIdentifiers;

TEST (Processor, Smoke)
{
    YAV::PluginProcessor p;
    EXPECT_EQ (p.getName(), "ORVELRC");
    EXPECT_EQ ((int) p.apvts.state.getProperty (PORT), 21);
}
