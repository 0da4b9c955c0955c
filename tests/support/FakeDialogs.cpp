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

    DialogFunctions::copyTextToClipboard = [this] (const juce::String& text) { clipboard.add (text); };
}

FakeDialogs::~FakeDialogs()
{
    DialogFunctions::restoreDefaults();
}

void FakeDialogs::answerWith (std::initializer_list<int> buttonIndices)
{
    answers.insert (answers.end(), buttonIndices);
}
