#include "FakeDialogs.h"

using juce::velk::DialogFunctions;

FakeDialogs::FakeDialogs()
{
    DialogFunctions::showModalBox = [this] (juce::MessageBoxIconType, const juce::String& title,
                                            const juce::String& message, const juce::StringArray& buttons)
    {
        boxes.push_back ({ title, message, buttons, true });

        if (answers.empty())
            return -1;

        const int answer = answers.front();
        answers.pop_front();
        return answer;
    };

    DialogFunctions::showAsyncBox = [this] (juce::MessageBoxIconType, const juce::String& title,
                                            const juce::String& message)
    { boxes.push_back ({ title, message, { "OK" }, false }); };

    DialogFunctions::chooseFileToSave = [this] (const juce::String& title, const juce::File& proposed,
                                                const juce::String& patterns)
    {
        ++numChooserCalls;
        lastChooserTitle = title;
        lastProposedFile = proposed;
        lastChooserPatterns = patterns;
        return fileToSave;
    };

    DialogFunctions::chooseFileToSaveAsync = [this] (const juce::String& title, const juce::File& proposed,
                                                     const juce::String& patterns,
                                                     std::function<void (const juce::File&)> onChosen)
    {
        ++numChooserCalls;
        lastChooserTitle = title;
        lastProposedFile = proposed;
        lastChooserPatterns = patterns;

        if (holdAsyncChoosers)
            pendingChoosers.push_back (std::move (onChosen));
        else if (onChosen != nullptr)
            onChosen (fileToSave);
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
    answers.insert (answers.end(), buttonIndices);
}

void FakeDialogs::answerPendingChoosers()
{
    auto waiting = std::move (pendingChoosers);
    pendingChoosers.clear();

    for (auto& onChosen : waiting)
        if (onChosen != nullptr)
            onChosen (fileToSave);
}
