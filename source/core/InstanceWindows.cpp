#include "InstanceWindows.h"

#include <algorithm>

namespace YAV
{
void InstanceWindows::add (juce::Component& window)
{
    // Windows closed meanwhile leave empty references behind.
    windows.erase (
        std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return w == nullptr; }),
        windows.end());
    windows.emplace_back (&window);
    everOpened = true;
}

void InstanceWindows::closeAll()
{
    // Deleting one window may close another (a dialog's owner), so each is
    // taken out before it goes.
    while (!windows.empty())
    {
        auto window = windows.back();
        windows.pop_back();
        delete window.getComponent();
    }
}
} // namespace YAV
