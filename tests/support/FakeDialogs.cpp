/*
 * Swaps the static dialog functions for lambdas that record each call in this object's members.
 * Choice boxes and save choosers first queue their callback, then answer from that queue at once
 * unless holdAnswers is set, so immediate and held answers share one path. The lambdas capture
 * this and the destructor restores the defaults for everyone, so only one instance should be alive
 * at a time.
 */
#include "FakeDialogs.h"

using juce::velk::DialogFunctions;

FakeDialogs::FakeDialogs()
{
    DialogFunctions::showAsyncChoiceBox = [this] (juce::MessageBoxIconType, const juce::String& title,
                                                  const juce::String& message, const juce::StringArray& buttons,
                                                  std::function<void (int)> onChosen)
    {
        boxes.push_back ({ title, message, buttons, true });
        pendingBoxes.push_back (std::move (onChosen));

        // Answers the oldest waiting box, which is not this one if boxes held earlier are still
        // queued.
        if (! holdAnswers)
            answerPendingBox();
    };

    DialogFunctions::showAsyncBox = [this] (juce::MessageBoxIconType, const juce::String& title,
                                            const juce::String& message)
    { boxes.push_back ({ title, message, { "OK" }, false }); };

    DialogFunctions::chooseFileToSaveAsync = [this] (const juce::String& title, const juce::File& proposed,
                                                     const juce::String& patterns,
                                                     std::function<void (const juce::File&)> onChosen)
    {
        ++numChooserCalls;
        lastChooserTitle = title;
        lastProposedFile = proposed;
        lastChooserPatterns = patterns;

        pendingChoosers.push_back (std::move (onChosen));

        if (! holdAnswers)
            answerPendingChoosers();
    };

    DialogFunctions::copyTextToClipboard = [this] (const juce::String& text) { clipboard.add (text); };
    DialogFunctions::startFile = [this] (const juce::File& file) { startedFiles.add (file); };
    DialogFunctions::revealFile = [this] (const juce::File& file) { revealedFiles.add (file); };
    DialogFunctions::openUrl = [this] (const juce::URL& url) { openedUrls.add (url.toString (true)); };
}

FakeDialogs::~FakeDialogs()
{
    DialogFunctions::restoreDefaults();
}

void FakeDialogs::answerWith (std::initializer_list<int> buttonIndices)
{
    // Appends to what is left: {1} followed by {0, 2} answers 1, 0, 2.
    answers.insert (answers.end(), buttonIndices);
}

bool FakeDialogs::answerPendingBox()
{
    if (pendingBoxes.empty())
        return false;

    // Taken off the queue first: the answer may show the next box.
    auto onChosen = std::move (pendingBoxes.front());
    pendingBoxes.pop_front();
    int answer = -1;

    // The index is taken before the callback runs, so with {1, 0} queued a box opened by the first
    // answer gets 0.
    if (! answers.empty())
    {
        answer = answers.front();
        answers.pop_front();
    }

    if (onChosen != nullptr)
        onChosen (answer);

    return true;
}

void FakeDialogs::answerPendingChoosers()
{
    // Taken off the queue first: an answer may open the next chooser.
    auto waiting = std::move (pendingChoosers);
    // A moved-from deque has no guaranteed content, so it is emptied explicitly before callbacks
    // add to it.
    pendingChoosers.clear();

    // fileToSave is read as each callback is called, so a change made by one reaches the next.
    for (auto& onChosen : waiting)
        if (onChosen != nullptr)
            onChosen (fileToSave);
}
