#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"
#include "PeerNetwork.h"
#include "ProbeResponder.h"

#include "editor/AboutUs.h"
#include "editor/InfoWindow.h"
#include "support/Display.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SimulatedUnits.h"

#include <algorithm>
#include <map>

// The editor's main menu, driven as a user drives it: the menu button opens
// the real popup menu, keys pick an entry, and each entry's effect is
// checked on the instance and on two simulated units on the peer network,
// which the instance finds by its broadcast probe.

using namespace StateIdentifiers;
using namespace ConnectionTestSupport;
using NamespaceTestSupport::PeerNetwork;
using NamespaceTestSupport::ProbeResponder;

namespace
{
const juce::String firstIp (PeerNetwork::firstPeerAddress);
const juce::String secondIp (PeerNetwork::secondPeerAddress);
const juce::String firstSerial ("ORVMENUA01");
const juce::String secondSerial ("ORVMENUB02");

/** The menu's entries, counted in the order the keyboard reaches them while
    every entry is enabled. */
enum class Entry
{
    showIp = 1,
    website,
    checkForUpdates,
    changeDevice,
    aboutUs,
    setIpManually,
    rescanDevices,
    identifyDevice
};

std::unique_ptr<Sim::SimulatedUnit> startPeerUnit (const juce::String& address, const juce::String& serial,
                                                   int dataPort)
{
    Sim::SimulatedUnitConfig config;
    config.address = address;
    config.httpPort = unitHttpPort;
    config.serial = serial;
    config.dataPort = dataPort;

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);
    bool started = false;
    PeerNetwork::get().runInPeer ([&] { started = unit->start(); });
    return started ? std::move (unit) : nullptr;
}

using TestSupport::openMenus;

template<typename WindowType>
std::vector<WindowType*> openWindows()
{
    std::vector<WindowType*> windows;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            windows.push_back (window);

    return windows;
}

void press (juce::Component& menu, int keyCode, int times = 1)
{
    for (int i = 0; i < times; ++i)
        menu.keyPressed (juce::KeyPress (keyCode));
}

/** The unit's Bypass values in the "/knob?" requests it received. */
std::vector<float> bypassRequests (const Sim::SimulatedUnit& unit)
{
    std::vector<float> values;

    for (const auto& pairs : TestSupport::knobRequestPairs (unit.getRequestLog()))
        if (auto bypass = pairs.find ("0"); bypass != pairs.end())
            values.push_back (bypass->second);

    return values;
}

/** Counts every write that reaches the state's listeners, per property. */
struct StateWrites : juce::ValueTree::Listener
{
    explicit StateWrites (juce::ValueTree stateToWatch)
        : state (std::move (stateToWatch))
    {
        state.addListener (this);
    }
    ~StateWrites() override { state.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        ++counts[property.toString()];
    }

    /** The properties that bind the instance to a unit, as written. */
    juce::String linkWrites() const
    {
        juce::StringArray written;

        for (const auto& property : { DEVICE_IP, SERIAL, SLAVE_CONNECTED_IP, DEVICE_PORT, CONNECTION,
                                      DEVICE_FINDER_SEARCHING, PLUGIN_INIT })
            if (counts.count (property.toString()) > 0)
                written.add (property.toString());

        return written.joinIntoString (" ");
    }

    juce::ValueTree state;
    std::map<juce::String, int> counts;
};

/** A bound instance with its editor on the screen, and both units listed. */
class MenuTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();

        if (IsSkipped())
            return;

        if (!TestSupport::hasDisplay())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

        closeSelfOwnedWindows();
        first = startPeerUnit (firstIp, firstSerial, 19301);
        second = startPeerUnit (secondIp, secondSerial, 19302);
        ASSERT_TRUE (first != nullptr && second != nullptr);
        ASSERT_TRUE (PeerNetwork::get().runInPeer ([this] { EXPECT_TRUE (responder.start()); }));

        processor = std::make_unique<ProcessorUnderTest>();
        openEditor();

        // A new instance adopts the first unit the probe records.
        processor->advanceClock (5000);
        ASSERT_TRUE (waitFor ([&] { return isLinkRunning (*processor, firstIp) && listedUnits() == 2; }));

        waitUntilQuiet();
    }

    /** After the link first runs, the processor confirms a new binding with a
        few writes of its own, and the take-over sends the switches back once:
        waits until the link has stood still for a second. */
    void waitUntilQuiet()
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            StateWrites writes (processor->apvts.state);
            TestSupport::runMessageLoopFor (1000);

            if (writes.linkWrites().isEmpty())
                return;
        }

        FAIL() << "the link never stood still";
    }

    void TearDown() override
    {
        closeSelfOwnedWindows();
        editor.reset();
        processor.reset();
        LinkTest::TearDown();
    }

    /** Windows a test left open own themselves; the editors' hidden settings
        windows belong to the editors. */
    static void closeSelfOwnedWindows()
    {
        for (auto* window : openWindows<InfoWindow>())
            delete window;

        for (auto* window : openWindows<AboutUs>())
            delete window;

        for (auto* window : openWindows<juce::AlertWindow>())
            delete window;
    }

    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        editor->toFront (true);
    }

    int listedUnits() const
    {
        return processor->apvts.state.getChildWithName (DEVICE_IP_LIST).getNumChildren();
    }

    juce::String stateText (const juce::Identifier& property) const
    {
        return processor->apvts.state[property].toString();
    }

    /** Clicks the menu button and waits for the popup menu. */
    juce::Component& openMenu()
    {
        // A chosen entry's menu window goes on a later turn of the loop;
        // until then a new menu would be the second one on the desktop.
        EXPECT_TRUE (waitFor ([] { return openMenus().empty(); }, 5000)) << "an earlier menu is still open";

        // A popup menu closes itself at once while none of the process's
        // windows has the keyboard focus (the user switched to another
        // program). A user's click gives the editor's window the focus;
        // without a window manager nothing does, and a window that had it
        // (a notice, the address dialog) takes it along when it closes.
        editor->toFront (true);
        EXPECT_TRUE (waitFor ([] { return juce::Process::isForegroundProcess(); }, 5000))
            << "the editor's window never got the focus";

        auto* button = TestSupport::findChild<juce::Button> (*editor, [] (juce::Button& b)
                                                             { return b.getName() == "MenuButton"; });
        EXPECT_NE (button, nullptr);
        button->triggerClick();
        EXPECT_TRUE (waitFor ([] { return openMenus().size() == 1; }, 5000)) << "no menu opened";
        return *openMenus().back();
    }

    void choose (Entry entry)
    {
        auto& menu = openMenu();
        press (menu, juce::KeyPress::downKey, (int)entry);
        press (menu, juce::KeyPress::returnKey);
    }

    void chooseUnit (const juce::String& address)
    {
        const auto list = processor->apvts.state.getChildWithName (DEVICE_IP_LIST);
        const auto index = list.indexOf (list.getChildWithProperty (DEVICE_IP, address));
        ASSERT_GE (index, 0) << address << " is not listed";

        auto& menu = openMenu();
        press (menu, juce::KeyPress::downKey, (int)Entry::changeDevice);
        press (menu, juce::KeyPress::rightKey);
        ASSERT_TRUE (waitFor ([] { return openMenus().size() == 2; }, 5000)) << "no list of units";

        auto& units = *openMenus().back();
        press (units, juce::KeyPress::downKey, index);
        press (units, juce::KeyPress::returnKey);
    }

    /** Types an address into the "Set IP Address" dialog and confirms it. */
    void typeAddress (const juce::String& text)
    {
        choose (Entry::setIpManually);
        ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().size() == 1; }, 5000));
        auto* dialog = openWindows<juce::AlertWindow>().front();
        dialog->getTextEditor ("text")->setText (text);
        click (*dialog, "OK");
        ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().empty(); }, 5000));
    }

    /** Lets a chosen entry's callback and what it starts on this thread run. */
    static void settle() { TestSupport::runMessageLoopFor (300); }

    static juce::String noticeTitles()
    {
        juce::StringArray titles;

        for (auto* notice : openWindows<InfoWindow>())
            titles.add (notice->getName());

        return titles.joinIntoString (", ");
    }

    static InfoWindow* onlyNotice()
    {
        const auto notices = openWindows<InfoWindow>();
        return notices.size() == 1 ? notices.front() : nullptr;
    }

    static void click (juce::Component& window, const juce::String& buttonText)
    {
        auto* button = TestSupport::findButton (window, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        button->triggerClick();
    }

    ProbeResponder responder{ { ProbeResponder::text (firstIp, "ORVELRC SNR: \"" + firstSerial),
                                ProbeResponder::text (secondIp, "ORVELRC SNR: \"" + secondSerial) } };
    std::unique_ptr<Sim::SimulatedUnit> first, second;
    std::unique_ptr<ProcessorUnderTest> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (MenuTest, PickingAListedUnitBindsIt)
{
    chooseUnit (secondIp);
    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (*processor, secondIp); }));
    EXPECT_EQ (stateText (SERIAL), secondSerial);
    waitUntilQuiet();

    // The unit already in use: no write, no connection call.
    StateWrites writes (processor->apvts.state);
    const auto requests = second->getRequestLog().size();
    chooseUnit (secondIp);
    settle();

    EXPECT_EQ (writes.linkWrites(), "");
    EXPECT_EQ (second->getRequestLog().size(), requests);
    EXPECT_TRUE (openMenus().empty());

    // Closed without a choice: nothing either.
    press (openMenu(), juce::KeyPress::escapeKey);
    EXPECT_TRUE (waitFor ([] { return openMenus().empty(); }, 5000));
    settle();
    EXPECT_EQ (writes.linkWrites(), "");
    EXPECT_TRUE (openWindows<juce::TopLevelWindow>().size() <= 2u) << "the editor's hidden windows only";
}

// A preset load gives the state a new tree, with a copy of the list of units.
TEST_F (MenuTest, ChangeDeviceFollowsTheSweepsAfterAPresetLoad)
{
    processor->presetManager->savePreset ("Kept");
    processor->presetManager->loadPreset ("Kept");
    ASSERT_EQ (listedUnits(), 2) << "the load keeps the list";

    // Only a sweep can list them again.
    processor->apvts.state.getChildWithName (DEVICE_IP_LIST).removeAllChildren (nullptr);
    ASSERT_EQ (listedUnits(), 0);
    EXPECT_TRUE (waitWhileTimePasses (
        { processor.get() }, [&] { return listedUnits() == 2; }, 20000));

    chooseUnit (secondIp);
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (*processor, secondIp); }));
}

TEST_F (MenuTest, RescanForgetsTheUnitAndSearchesAgain)
{
    StateWrites writes (processor->apvts.state);
    const auto serialQueries = countRequests (*first, "/dinfo");

    choose (Entry::rescanDevices);
    ASSERT_TRUE (waitFor ([&] { return writes.counts[DEVICE_FINDER_SEARCHING.toString()] > 0; }, 5000));
    EXPECT_GE (writes.counts[DEVICE_IP.toString()], 1) << "the address was cleared";

    // The search asks the held unit for its serial first, and binds it again.
    EXPECT_TRUE (waitFor ([&] { return countRequests (*first, "/dinfo") > serialQueries; }));
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (*processor, firstIp); }));
}

TEST_F (MenuTest, IdentifyAsksFirstThenBlinksTheUnitsBypass)
{
    first->clearRequestLog();

    choose (Entry::identifyDevice);
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    EXPECT_EQ (onlyNotice()->getName(), "Identify Device");
    click (*onlyNotice(), "Abort");
    ASSERT_TRUE (waitFor ([] { return openWindows<InfoWindow>().empty(); }, 5000));
    TestSupport::runMessageLoopFor (700);
    EXPECT_TRUE (bypassRequests (*first).empty()) << "Abort blinks nothing";

    choose (Entry::identifyDevice);
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    click (*onlyNotice(), "OK");

    // Twenty blinks, each a change of the unit's Bypass, then its value
    // before. (The unit reports each blink back in its stream; the processor
    // follows and sends it back once, so a value may come twice in a row.)
    const auto before = first->getKnob (0);
    const auto blinks = [&]
    {
        auto values = bypassRequests (*first);
        values.erase (std::unique (values.begin(), values.end()), values.end());
        return values;
    };

    ASSERT_TRUE (waitFor ([&] { return blinks().size() >= 20; }, 15000));

    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ (blinks()[i], i % 2 == 0 ? 1.0f : 0.0f) << "blink " << i;

    EXPECT_TRUE (waitFor ([&] { return first->getKnob (0) == before; }, 5000));
}

TEST_F (MenuTest, ATypedAddressBindsTheUnitThereAndAnythingElseIsRefused)
{
    const auto openDialog = [this]() -> juce::AlertWindow*
    {
        choose (Entry::setIpManually);
        EXPECT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().size() == 1; }, 5000));
        auto dialogs = openWindows<juce::AlertWindow>();
        return dialogs.empty() ? nullptr : dialogs.front();
    };

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Set IP Address");
    EXPECT_EQ (dialog->getTextEditorContents ("text"), firstIp) << "starts from the address in use";

    dialog->getTextEditor ("text")->setText (secondIp);
    click (*dialog, "OK");
    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (*processor, secondIp); }));
    EXPECT_TRUE (openWindows<juce::AlertWindow>().empty());
    waitUntilQuiet();

    // Refused text changes nothing and says so, once per notice.
    const juce::String refused[] = { "10.77.0",     "10.77.0.x", "1..2.3",
                                     "10.77.0.3.4", "",          juce::String::repeatedString ("9", 100000) };

    for (const auto& text : refused)
    {
        StateWrites writes (processor->apvts.state);
        dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("text")->setText (text);
        click (*dialog, "OK");

        ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000))
            << text.substring (0, 20) << ": " << noticeTitles();
        EXPECT_EQ (onlyNotice()->getName(), "Invalid IP");
        EXPECT_EQ (writes.linkWrites(), "") << text.substring (0, 20);
        delete onlyNotice();
    }

    // Cancel, and OK on the address in use, do nothing at all.
    for (const auto& button : { "Cancel", "OK" })
    {
        StateWrites writes (processor->apvts.state);
        dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        click (*dialog, button);
        ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().empty(); }, 5000));
        settle();
        EXPECT_EQ (writes.linkWrites(), "") << button;
        EXPECT_TRUE (openWindows<InfoWindow>().empty()) << button << ": " << noticeTitles();
    }

    EXPECT_TRUE (isLinkRunning (*processor, secondIp));
}

// A unit that discovery never lists (another subnet, a unit whose answers
// are filtered) is reached by its address alone.
TEST_F (MenuTest, ATypedAddressOfAnUnlistedUnitBindsThatUnitAndAnAddressWithoutOneIsSaidSo)
{
    const juce::String unlistedIp ("127.0.0.5"), unlistedSerial ("ORVMENUC03");
    const auto unlisted = startUnit (unlistedIp, unlistedSerial, 19303, false);
    ASSERT_NE (unlisted, nullptr);

    typeAddress (unlistedIp);
    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (*processor, unlistedIp); }));
    EXPECT_EQ (stateText (SERIAL), unlistedSerial);

    // It sticks, through the searches and sweeps of the following seconds.
    EXPECT_FALSE (waitWhileTimePasses (
        { processor.get() }, [&] { return stateText (DEVICE_IP) != unlistedIp; }, 4000))
        << "went back to " << stateText (DEVICE_IP);
    EXPECT_EQ (listedUnits(), 2) << "the typed unit is not among the listed ones";
    EXPECT_TRUE (isLinkRunning (*processor, unlistedIp));

    // Nothing answers there: the user hears of it and the unit stays bound.
    StateWrites writes (processor->apvts.state);
    typeAddress ("127.0.0.9");
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 10000));
    EXPECT_EQ (onlyNotice()->getName(), "Set IP Address");
    EXPECT_EQ (writes.linkWrites(), "");
    EXPECT_TRUE (isLinkRunning (*processor, unlistedIp));
}

TEST_F (MenuTest, NoticesComeOneAtATime)
{
    choose (Entry::showIp);
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    auto* notice = onlyNotice();
    EXPECT_EQ (notice->getName(), "IP Address");

    // A refusal reason and a second "ShowIP" while the first is open: dropped.
    processor->apvts.state.setProperty (YAV::ARBITRATION_REASON, "Saved device is elsewhere", nullptr);
    choose (Entry::showIp);
    settle();
    EXPECT_EQ (openWindows<InfoWindow>(), std::vector<InfoWindow*>{ notice });

    click (*notice, "OK");
    ASSERT_TRUE (waitFor ([] { return openWindows<InfoWindow>().empty(); }, 5000));

    choose (Entry::showIp);
    EXPECT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000)) << "the next notice shows again";
}

TEST_F (MenuTest, TheAboutWindowOpensOnceAndComesToTheFrontWhenChosenAgain)
{
    const auto desktopIndexOf = [] (juce::Component* window)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent (i) == window)
                return i;

        return -1;
    };

    choose (Entry::aboutUs);
    ASSERT_TRUE (waitFor ([] { return openWindows<AboutUs>().size() == 1; }, 5000));
    auto* about = openWindows<AboutUs>().front();
    EXPECT_EQ (about->getName(), "About Us");
    EXPECT_TRUE (about->isVisible());
    EXPECT_EQ (about->getBackgroundColour(),
               editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // Behind the editor now; choosing it again brings that one back.
    editor->toFront (true);
    ASSERT_LT (desktopIndexOf (about), desktopIndexOf (editor.get()));
    choose (Entry::aboutUs);
    ASSERT_TRUE (waitFor ([&] { return desktopIndexOf (about) > desktopIndexOf (editor.get()); }, 5000))
        << "the open about window stays behind";
    settle();
    EXPECT_EQ (openWindows<AboutUs>(), std::vector<AboutUs*>{ about }) << "no second about window";

    // Also from an editor opened after it: the window belongs to the instance.
    editor.reset();
    openEditor();
    choose (Entry::aboutUs);
    ASSERT_TRUE (waitFor ([&] { return desktopIndexOf (about) > desktopIndexOf (editor.get()); }, 5000));
    settle();
    EXPECT_EQ (openWindows<AboutUs>(), std::vector<AboutUs*>{ about });

    click (*about, "Close");
    EXPECT_TRUE (waitFor ([] { return openWindows<AboutUs>().empty(); }, 5000));
    choose (Entry::aboutUs);
    ASSERT_TRUE (waitFor ([] { return openWindows<AboutUs>().size() == 1; }, 5000))
        << "closed, it opens anew";
    openWindows<AboutUs>().front()->closeButtonPressed();
    EXPECT_TRUE (openWindows<AboutUs>().empty());
}

TEST_F (MenuTest, WebPagesGoToTheBrowserAndNoBrowserIsNoProblem)
{
    // A stand-in browser that notes what it was asked to open.
    const auto folder = juce::File::createTempFile ("browser");
    ASSERT_TRUE (folder.createDirectory());
    const auto opened = folder.getChildFile ("opened.txt");
    const auto browser = folder.getChildFile ("xdg-open");
    browser.replaceWithText ("#!/bin/sh\necho \"$1\" >> '" + opened.getFullPathName() + "'\n", false, false,
                             "\n");
    browser.setExecutePermission (true);

    {
        const TestSupport::ScopedEnvironmentVariable path ("PATH", folder.getFullPathName().toStdString());

        choose (Entry::website);
        ASSERT_TRUE (waitFor ([&] { return opened.loadFileAsString().contains ("\n"); }, 5000));
        choose (Entry::checkForUpdates);
        ASSERT_TRUE (waitFor ([&] { return opened.loadFileAsString().contains ("example"); }, 5000));

        EXPECT_EQ (juce::StringArray::fromLines (opened.loadFileAsString().trim()),
                   juce::StringArray ("http://" + firstIp, "https://www.example.com/"));
    }

    // No browser anywhere: the entries return and the editor goes on. (The
    // framework also tries one browser by its full path; where that exists,
    // a real browser would open.)
    if (!juce::File ("/etc/alternatives/x-www-browser").exists())
    {
        const auto empty = folder.getChildFile ("empty");
        ASSERT_TRUE (empty.createDirectory());
        const TestSupport::ScopedEnvironmentVariable path ("PATH", empty.getFullPathName().toStdString());

        choose (Entry::website);
        settle();
        choose (Entry::checkForUpdates);
        settle();
        choose (Entry::showIp);
        EXPECT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    }

    folder.deleteRecursively();
}

TEST_F (MenuTest, WindowsThatOutliveTheEditorCallBackIntoNothing)
{
    // The menu itself: it closes when its button goes, and reports nothing.
    openMenu();
    editor.reset();
    EXPECT_TRUE (waitFor ([] { return openMenus().empty(); }, 5000));

    // The address dialog: its OK reaches no editor and changes nothing.
    openEditor();
    choose (Entry::setIpManually);
    ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().size() == 1; }, 5000));
    auto* dialog = openWindows<juce::AlertWindow>().front();
    dialog->getTextEditor ("text")->setText (secondIp);
    editor.reset();

    {
        StateWrites writes (processor->apvts.state);
        click (*dialog, "OK");
        ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().empty(); }, 5000));
        settle();
        EXPECT_EQ (writes.linkWrites(), "");
        EXPECT_TRUE (isLinkRunning (*processor, firstIp));
    }

    // The identify confirmation needs only the processor: OK still blinks.
    openEditor();
    choose (Entry::identifyDevice);
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    editor.reset();
    first->clearRequestLog();
    click (*onlyNotice(), "OK");
    EXPECT_TRUE (waitFor ([&] { return bypassRequests (*first).size() >= 3; }, 5000));
}

TEST_F (MenuTest, EveryWindowTheInstanceOpenedClosesWhenTheInstanceGoes)
{
    // Their code goes with the plug-in when the host unloads it.
    choose (Entry::aboutUs);
    ASSERT_TRUE (waitFor ([] { return openWindows<AboutUs>().size() == 1; }, 5000));
    choose (Entry::showIp);
    ASSERT_TRUE (waitFor ([] { return onlyNotice() != nullptr; }, 5000));
    choose (Entry::identifyDevice);
    ASSERT_TRUE (waitFor ([] { return openWindows<InfoWindow>().size() == 2; }, 5000)) << noticeTitles();
    choose (Entry::setIpManually);
    ASSERT_TRUE (waitFor ([] { return openWindows<juce::AlertWindow>().size() == 1; }, 5000));

    editor.reset();
    settle();
    EXPECT_EQ (openWindows<AboutUs>().size(), 1u) << "the editor's going leaves them open";
    EXPECT_EQ (openWindows<InfoWindow>().size(), 2u);
    EXPECT_EQ (openWindows<juce::AlertWindow>().size(), 1u);

    first->clearRequestLog();
    processor.reset();
    EXPECT_TRUE (openWindows<AboutUs>().empty());
    EXPECT_TRUE (openWindows<InfoWindow>().empty()) << noticeTitles();
    EXPECT_TRUE (openWindows<juce::AlertWindow>().empty());

    // Closing is no answer: the identify confirmation blinks nothing.
    TestSupport::runMessageLoopFor (700);
    EXPECT_TRUE (bypassRequests (*first).empty());
}
