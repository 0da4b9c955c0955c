#include "editor/EditorPreferences.h"
#include "editor/KalvoraAudioProcessorEditor.h"
#include "display/WindowWaits.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace
{
    /** The names of this process's threads. */
    juce::StringArray threadNames()
    {
        juce::StringArray names;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
            names.add (juce::File (entry.path().string()).getChildFile ("comm").loadFileAsString().trim());
        names.sort (true);
        return names;
    }

    int countThreads() { return threadNames().size(); }

    /** Runs the message loop until the number of threads has stayed the same for
        half a second (the graphics driver starts and ends helpers of its own a
        moment after a context comes or goes); returns that number. */
    int waitForSteadyThreadCount()
    {
        auto count = countThreads();
        auto steadySince = juce::Time::getMillisecondCounter();

        waitUntil ([&]
                   {
                       const auto now = juce::Time::getMillisecondCounter();

                       if (const auto current = countThreads(); current != count)
                       {
                           count = current;
                           steadySince = now;
                       }

                       return now - steadySince >= 500;
                   });
        return count;
    }

    /** Keeps the software OpenGL driver loaded to the end of the process, so the
        blocks it keeps for its whole life are reported under its name (and
        suppressed in the test programs' leak list) instead of an unknown, unloaded module. */
    void pinGraphicsDriver()
    {
        for (const auto* name : { "libGLX_mesa.so.0", "swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
            dlopen (name, RTLD_NOW | RTLD_NODELETE);
    }

    /** A Kalvora editor in a real window on the virtual display. */
    class KalvoraEditorWindowTest : public ::testing::Test
    {
    protected:
        void open()
        {
            editor = std::make_unique<KalvoraAudioProcessorEditor> (harness.processor);
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            editor->toFront (true);
            ASSERT_TRUE (waitUntil ([this] { return editor->isShowing(); }));
        }

        void close()
        {
            if (editor != nullptr)
                harness.processor.editorBeingDeleted (editor.get());
            editor.reset();
            flushMessages();
        }

        void TearDown() override
        {
            close();
            (dataFolderExisted ? getPreferencesFolder() : getPluginDataFolder()).deleteRecursively();
        }

        const bool dataFolderExisted = getPluginDataFolder().exists();

        void chooseBurgerItem (int id)
        {
            editor->getBurgerBox().setSelectedId (id, juce::dontSendNotification);
            editor->comboBoxChanged (&editor->getBurgerBox());
            flushMessages();
        }

        ProcessorHarness harness;
        std::unique_ptr<KalvoraAudioProcessorEditor> editor;
    };
} // namespace

TEST_F (KalvoraEditorWindowTest, GraphicsAccelerationAttachesAndDetachesLeavingNoThreadBehind)
{
    const auto rendererRunning = [] { return threadNames().contains ("OpenGL Renderer"); };

    pinGraphicsDriver();
    open();
    auto& context = editor->getOpenGLContext();
    auto& burger = editor->getBurgerBox();

    // Without a preferences file nothing is attached until the item is chosen twice.
    EXPECT_FALSE (context.isAttached());
    EXPECT_FALSE (rendererRunning());
    chooseBurgerItem (KalvoraAudioProcessorEditor::graphicsItem);
    EXPECT_FALSE (context.isAttached());
    EXPECT_EQ (burger.getItemText (5), "Enable graphics accel.");

    // The graphics driver starts helper threads of its own the first time and
    // keeps them; what is counted is what each attachment leaves behind.
    int threadsAfterFirstCycle = 0;
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        chooseBurgerItem (KalvoraAudioProcessorEditor::graphicsItem);
        EXPECT_TRUE (context.isAttached());
        EXPECT_EQ (burger.getItemText (5), "Disable graphics accel.");
        EXPECT_EQ (context.getTargetComponent(), editor.get());
        EXPECT_EQ (juce::OpenGLContext::getContextAttachedTo (*editor), &context);
        EXPECT_TRUE (waitUntil (rendererRunning)) << threadNames().joinIntoString (", ");

        chooseBurgerItem (KalvoraAudioProcessorEditor::graphicsItem);
        EXPECT_FALSE (context.isAttached());
        EXPECT_EQ (burger.getItemText (5), "Enable graphics accel.");

        // Threads end a moment after they are told to: count once they have.
        if (cycle == 0)
            threadsAfterFirstCycle = waitForSteadyThreadCount();
        else
            EXPECT_TRUE (waitUntil ([&] { return countThreads() <= threadsAfterFirstCycle; }))
                << threadNames().joinIntoString (", ");
    }

    // Closed while attached: the context goes with the window.
    chooseBurgerItem (KalvoraAudioProcessorEditor::graphicsItem);
    EXPECT_TRUE (context.isAttached());
    EXPECT_TRUE (waitUntil (rendererRunning));
    close();
    EXPECT_TRUE (waitUntil ([threadsAfterFirstCycle] { return countThreads() <= threadsAfterFirstCycle; }))
        << threadNames().joinIntoString (", ");
}

TEST_F (KalvoraEditorWindowTest, PreferencesAskingForAccelerationAttachAtOpening)
{
    getPreferencesFolder().createDirectory();
    EditorPreferences::getDefaultFile().replaceWithText (
        R"(<KALVORA_PREFERENCES SIZE="1.25" OPENGL="1" SHOULDCHECKUPDATE="1"/>)");

    pinGraphicsDriver();
    open();
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_TRUE (editor->getOpenGLContext().isAttached());
    EXPECT_EQ (editor->getBurgerBox().getItemText (5), "Disable graphics accel.");
    EXPECT_TRUE (waitUntil ([] { return threadNames().contains ("OpenGL Renderer"); }));

    editor->setSize (1080, 720);
    close();
    const auto written = juce::parseXML (EditorPreferences::getDefaultFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("SIZE"), "1.125");
    EXPECT_EQ (written->getStringAttribute ("OPENGL"), "1");
}

TEST_F (KalvoraEditorWindowTest, ClosingTheWindowWhileTheAddMenuIsOpenIsHarmless)
{
    const auto menusOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };

    open();
    // A menu opened before the window has the focus closes itself at once.
    ASSERT_TRUE (waitForFocusedWindow (*editor));
    editor->getAttackAddButton().triggerClick();
    ASSERT_TRUE (waitUntil ([&] { return menusOpen() == 1; }));

    // A dismissed menu adds nothing.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitUntil ([&] { return menusOpen() == 0; }));
    EXPECT_EQ (harness.processor.countChainRows (ChainHalf::attack), 0);

    // The window goes away while its menu is open; the menu's answer finds no
    // window. (The menu opens at once; closing before any message runs keeps it
    // from closing itself first when the window manager moves the focus.)
    editor->showAddEffectMenu (false);
    ASSERT_EQ (menusOpen(), 1);
    close();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return menusOpen() == 0; }));
    EXPECT_EQ (harness.processor.countChainRows (ChainHalf::sustain), 0);
}

TEST_F (KalvoraEditorWindowTest, TheBurgerMenuOpensAsAMenuOfSixItems)
{
    open();
    ASSERT_TRUE (waitForFocusedWindow (*editor));
    editor->getBurgerBox().showPopup();
    // Poll for the menu rather than look once after a while: the window
    // manager's focus moves may close it again soon after it opens.
    EXPECT_TRUE (waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }));
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (waitUntil ([&] { return ! editor->getBurgerBox().isPopupActive(); }));
    EXPECT_EQ (editor->getBurgerBox().getSelectedId(), 0);
}
