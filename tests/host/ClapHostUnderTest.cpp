/*
 * Adapts ClapHost to the HostUnderTest interface, so the format-independent unit tests can drive a
 * CLAP plug-in. Parameter, state and idle calls forward to the owned ClapHost. The editor is the
 * GUI extension, created embedded and destroyed again. Reports are translated from CLAP event
 * types into the interface's value and gesture-begin kinds.
 */
#include "ClapHost.h"
#include "ClapParentWindow.h"
#include "HostUnderTest.h"

namespace
{
class ClapHostUnderTest : public HostUnderTest
{
public:
    explicit ClapHostUnderTest (const juce::File& clapFile)
        : host (clapFile)
    {
    }

    // Runs in the destructor body, so gui->destroy reaches the plug-in while the host member still
    // exists.
    ~ClapHostUnderTest() override { closeEditor(); }

    juce::String getError() const override { return host.getError(); }

    std::vector<ParameterId> getParameters() const override
    {
        std::vector<ParameterId> ids;

        for (const auto& info : host.getParameterInfos())
            ids.push_back (info.id);

        return ids;
    }

    std::optional<ParameterId> findParameter (const juce::String& name) const override
    {
        return host.findParameter (name);
    }

    double getParameterValue (ParameterId id) const override { return host.getParameterValue (id); }
    void setParameterValue (ParameterId id, double value) override { host.setParameterValue (id, value); }

    juce::MemoryBlock saveState() override { return host.saveState(); }
    bool loadState (const juce::MemoryBlock& state) override { return host.loadState (state); }

    bool openEditor() override
    {
        gui = host.getExtension<clap_plugin_gui> (CLAP_EXT_GUI);

        // Creates the editor for the platform's embedded API only; no parent is set and nothing is
        // shown here. On failure gui is cleared, so closeEditor destroys nothing.
        if (gui == nullptr || !gui->create (&host.getPlugin(), ClapParentWindow::getApi(), false))
        {
            gui = nullptr;
            return false;
        }

        return true;
    }

    void closeEditor() override
    {
        if (gui != nullptr)
            gui->destroy (&host.getPlugin());

        // Cleared so that a second closeEditor, including the destructor's, does nothing.
        gui = nullptr;
    }

    bool idleUntil (const std::function<bool()>& condition, int timeoutMs) override
    {
        return host.idleUntil (condition, timeoutMs);
    }

    std::vector<Report> getReports() const override
    {
        std::vector<Report> reports;

        for (const auto& report : host.getReports())
        {
            // Any other event type, such as a gesture end, is dropped; gesture begins carry 0.0 as
            // their value.
            if (report.type == CLAP_EVENT_PARAM_VALUE)
                reports.push_back ({ Report::Kind::value, report.id, report.value });
            else if (report.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                reports.push_back ({ Report::Kind::gestureBegin, report.id, 0.0 });
        }

        return reports;
    }

private:
    ClapHost host;
    const clap_plugin_gui* gui = nullptr;
};
} // namespace

std::unique_ptr<HostUnderTest> makeClapHostUnderTest (const juce::File& clapFile)
{
    return std::make_unique<ClapHostUnderTest> (clapFile);
}
