// kalvora_host: a console host that loads a built VST3 or VST2 plug-in,
// renders audio through it and can take a picture of its editor.

#include "EditorScreenshot.h"
#include "HostSession.h"
#include "RealtimePlayer.h"
#include "TestSignal.h"
#include "velk/files/SafeRelativePath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
    /** A path from the command line: absolute, or below the working folder,
        joined as text ("~" was the shell's to expand). */
    juce::File typedFile (const juce::String& typedPath)
    {
        return juce::velk::SafeRelativePath::fromCommandLine (typedPath, juce::File::getCurrentWorkingDirectory());
    }

    /** The rates the tool runs at. */
    bool isUsableRate (double rate) { return std::isfinite (rate) && rate >= 8000.0 && rate <= 384000.0; }

    /** The signal at another sample rate, through the framework's resampler
        with its anti-aliasing filter; as long as the signal lasts. */
    juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
    {
        const auto length = (int) std::llround ((double) input.getNumSamples() * toRate / fromRate);
        juce::AudioBuffer<float> output (input.getNumChannels(), length);
        juce::AudioBuffer<float> copy (input);
        juce::MemoryAudioSource source (copy, false);
        juce::ResamplingAudioSource resampler (&source, false, input.getNumChannels());
        resampler.setResamplingRatio (fromRate / toRate);
        resampler.prepareToPlay (4096, toRate);

        for (int start = 0; start < length; start += 4096)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&output, start, juce::jmin (4096, length - start)));

        return output;
    }

    constexpr auto usage = R"(usage: kalvora_host --plugin PATH [options]

  --plugin PATH          VST3 bundle (.vst3) or VST2 library (.so)
  --input FILE           audio file to process
  --signal KIND          generated input: sine, impulse, noise, drums, silence (default drums)
  --frequency HZ         sine frequency (default 440)
  --amplitude A          signal peak (default 0.5)
  --seconds S            generated length (default 4)
  --rate HZ              sample rate (default: the input file's rate, else 48000); an input file at
                         another rate is resampled to it, and the tool says so
  --block N              block size (default 512)
  --bpm BPM              host tempo (default 120; 0 for none)
  --no-playhead          supply no play head
  --layout IN:OUT        channels of the main input and output bus, 1 or 2 each (default 2:2); a
                         layout the plug-in refuses ends the run with an error
  --non-realtime         tell the plug-in it renders offline, as a bounce or a batch host does
  --no-message-loop      never run the message loop, as batch hosts do: latencies are read as they
                         stand and --settle only processes silence
  --set ID_OR_NAME=TEXT  set a parameter from a plain-value text, or @x for a normalised value (repeatable)
  --load-state FILE      restore a state chunk (saved from either format) before rendering; repeatable:
                         the states are restored in the order given
  --wait-for-tail S      after a restored state, first keep processing silence until the plug-in
                         reports a tail of at least S seconds (a loaded impulse's length counts in
                         it), for at most five seconds; then --settle follows. Repeatable: the n-th
                         value is for the n-th state, and a state without one does not wait
  --settle MS            after each restored state, keep processing silence and running the message
                         loop for MS milliseconds (and at least MS milliseconds of audio), so impulses
                         the state names are loaded before the next state or the render (default 0)
  --render-each-state    render the input after each restored state (after --wait-for-tail and
                         --settle) and print the tail after each: --output out.wav then gives
                         out-1.wav, out-2.wav ... in place of out.wav
  --latency-settle MS    how long the latency must stay unchanged before it counts as told (default 300)
  --prepare-after-restore
                         prepare the plug-in again right after each restored state, as a host does
                         when its settings change while the plug-in may still be loading
  --restore-before-prepare
                         restore the states before the plug-in is first prepared, then prepare it
  --quit-after-restore   exit right after the states are restored (and prepared), without rendering:
                         the plug-in is released and deleted while its loads may still run
  --save-state FILE      save the plug-in's own state chunk after rendering
  --output FILE          write the rendered audio as a 24-bit WAV file
  --list-parameters      print every parameter with its value text
  --screenshot FILE      after rendering, open the editor on the X display while the input keeps
                         playing through the plug-in in real time, and save the window as a PNG file
  --editor-width N       width of the editor for --screenshot (default: the editor's own)

Before rendering, the tool prints the latency as JUCE's hosting holds it ("latency: N samples")
and as the plug-in states it through its format ("format latency: N samples"); after rendering,
the tail the plug-in reports ("tail: S seconds").
)";

    struct Options
    {
        juce::String plugin, input, output, saveState, screenshot;
        juce::StringArray loadStates;
        juce::Array<double> waitForTails;
        TestSignal::Kind signal = TestSignal::Kind::drums;
        double frequency = 440.0, seconds = 4.0, rate = 0.0, bpm = 120.0; // rate 0: not given
        float amplitude = 0.5f;
        int block = 512, editorWidth = 0, settleMs = 0, latencySettleMs = 300;
        bool playHead = true, listParameters = false, prepareAfterRestore = false, quitAfterRestore = false,
             renderEachState = false, messageLoop = true, restoreBeforePrepare = false;
        HostSession::Setup setup;
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
    };

    bool parse (const juce::StringArray& args, Options& options, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto next = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                {
                    error = arg + " needs a value";
                    return {};
                }
                return args[++i];
            };

            if (arg == "--plugin")               options.plugin = next();
            else if (arg == "--input")           options.input = next();
            else if (arg == "--output")          options.output = next();
            else if (arg == "--load-state")      options.loadStates.add (next());
            else if (arg == "--settle")          options.settleMs = next().getIntValue();
            else if (arg == "--wait-for-tail")   options.waitForTails.add (next().getDoubleValue());
            else if (arg == "--render-each-state") options.renderEachState = true;
            else if (arg == "--latency-settle")  options.latencySettleMs = next().getIntValue();
            else if (arg == "--prepare-after-restore") options.prepareAfterRestore = true;
            else if (arg == "--quit-after-restore")    options.quitAfterRestore = true;
            else if (arg == "--save-state")      options.saveState = next();
            else if (arg == "--frequency")       options.frequency = next().getDoubleValue();
            else if (arg == "--amplitude")       options.amplitude = next().getFloatValue();
            else if (arg == "--seconds")         options.seconds = next().getDoubleValue();
            else if (arg == "--rate")            options.rate = next().getDoubleValue();
            else if (arg == "--block")           options.block = next().getIntValue();
            else if (arg == "--bpm")             options.bpm = next().getDoubleValue();
            else if (arg == "--no-playhead")     options.playHead = false;
            else if (arg == "--non-realtime")    options.setup.nonRealtime = true;
            else if (arg == "--no-message-loop") options.messageLoop = false;
            else if (arg == "--restore-before-prepare") options.restoreBeforePrepare = true;
            else if (arg == "--layout")
            {
                const auto layout = next();
                options.setup.inputChannels = layout.upToFirstOccurrenceOf (":", false, false).getIntValue();
                options.setup.outputChannels = layout.fromFirstOccurrenceOf (":", false, false).getIntValue();

                if (error.isEmpty() && ! (layout.containsChar (':') && juce::isPositiveAndNotGreaterThan (options.setup.inputChannels, 2)
                                          && juce::isPositiveAndNotGreaterThan (options.setup.outputChannels, 2)))
                    error = "--layout needs IN:OUT with 1 or 2 channels each";
            }
            else if (arg == "--list-parameters") options.listParameters = true;
            else if (arg == "--screenshot")      options.screenshot = next();
            else if (arg == "--editor-width")    options.editorWidth = next().getIntValue();
            else if (arg == "--signal")
            {
                const auto kind = next();
                if (error.isEmpty() && ! TestSignal::parseKind (kind, options.signal))
                    error = "unknown signal: " + kind;
            }
            else if (arg == "--set")
            {
                const auto assignment = next();
                const auto key = assignment.upToFirstOccurrenceOf ("=", false, false);
                if (error.isEmpty() && ! assignment.containsChar ('='))
                    error = "--set needs ID_OR_NAME=VALUE";
                options.settingOrder.add (key);
                options.settings.set (key, assignment.fromFirstOccurrenceOf ("=", false, false));
            }
            else
                error = "unknown option: " + arg;

            if (error.isNotEmpty())
                return false;
        }

        if (options.plugin.isEmpty())
            error = "--plugin is required";
        else if ((options.rate != 0.0 && ! isUsableRate (options.rate)) || options.block < 1)
            error = "the sample rate must lie between 8000 and 384000 Hz and the block size must be positive";
        else if (options.editorWidth < 0)
            error = "--editor-width must be positive";
        else if (options.settleMs < 0 || options.latencySettleMs < 0)
            error = "--settle and --latency-settle must not be negative";
        else if (options.renderEachState && options.output.isEmpty())
            error = "--render-each-state needs --output";

        return error.isEmpty();
    }

    /** Generates the input, or reads the input file, at the rate the run uses:
        the file's own unless --rate names another, to which it is then
        resampled. Sets options.rate. Says what it does with the rate. */
    bool readInput (Options& options, juce::AudioBuffer<float>& buffer, juce::String& error)
    {
        if (options.input.isEmpty())
        {
            if (options.rate == 0.0)
                options.rate = 48000.0;

            const auto length = (int) std::ceil (options.seconds * options.rate);
            buffer = TestSignal::generate (options.signal, 2, length, options.rate, options.frequency,
                                           options.amplitude, options.bpm > 0.0 ? options.bpm : 120.0);
            return true;
        }

        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (typedFile (options.input)));

        if (reader == nullptr)
        {
            error = "cannot read " + options.input;
            return false;
        }

        const auto fileRate = reader->sampleRate;

        if (! isUsableRate (fileRate))
        {
            std::cout << "refusing " << options.input << ": its sample rate of " << fileRate
                      << " Hz lies outside 8000 to 384000 Hz" << std::endl;
            error = options.input + " has an unusable sample rate";
            return false;
        }

        juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
        reader->read (&samples, 0, (int) reader->lengthInSamples, 0, true, true);

        if (options.rate == 0.0 || options.rate == fileRate)
        {
            options.rate = fileRate;
            std::cout << "rate: " << fileRate << " Hz, the input's" << std::endl;
            buffer = std::move (samples);
            return true;
        }

        std::cout << "resampling the input from " << fileRate << " Hz to " << options.rate << " Hz" << std::endl;
        buffer = resample (samples, fileRate, options.rate);
        return true;
    }

    /** Processes blocks of silence and runs the message loop for a while of
        wall-clock time, as a host idles between a state and playback: the
        plug-in's background loads finish and are handed to its audio thread.
        At least as much audio as time passes through, however slow the
        machine, so what rang before has died away. */
    void settle (HostSession& session, int milliseconds, double minimumTail, bool messageLoop)
    {
        const auto idle = [messageLoop]
        {
            if (messageLoop)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        };

        juce::AudioBuffer<float> silence (2, session.getBlockSize());
        silence.clear();
        const auto start = juce::Time::getMillisecondCounter();
        const auto elapsed = [start] { return juce::Time::getMillisecondCounter() - start; };

        if (minimumTail > 0.0)
        {
            while (session.getPlugin()->getTailLengthSeconds() < minimumTail && elapsed() < 5000)
            {
                session.render (silence);
                idle();
            }

            if (const auto tail = session.getPlugin()->getTailLengthSeconds(); tail < minimumTail)
                std::cout << "the tail stayed at " << juce::String (tail, 6) << " seconds" << std::endl;
        }

        const auto settleStart = elapsed();
        const auto samples = (double) milliseconds * 0.001 * session.getSampleRate();

        for (double done = 0.0; done < samples || elapsed() - settleStart < (juce::uint32) milliseconds;
             done += silence.getNumSamples())
        {
            session.render (silence);
            idle();
        }
    }

    bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    juce::String error;

    if (args.isEmpty() || args.contains ("--help"))
    {
        std::cout << usage;
        return args.isEmpty() ? 2 : 0;
    }

    if (! parse (args, options, error))
    {
        std::cerr << "kalvora_host: " << error << "\n" << usage;
        return 2;
    }

    // The input first: without --rate its file sets the rate the plug-in runs at.
    juce::AudioBuffer<float> input;
    if (! readInput (options, input, error))
    {
        std::cerr << "kalvora_host: " << error << "\n";
        return 1;
    }

    HostSession session;
    session.setTempo (options.bpm);
    options.setup.prepare = ! options.restoreBeforePrepare;
    error = session.load (typedFile (options.plugin), options.rate,
                          options.block, options.setup);

    if (error.isNotEmpty())
    {
        std::cerr << "kalvora_host: " << error << "\n";
        return 1;
    }

    std::cout << "layout: " << options.setup.inputChannels << " in, " << options.setup.outputChannels << " out"
              << std::endl;
    session.setPlayHeadEnabled (options.playHead);
    auto* plugin = session.getPlugin();

    // What the plug-in tells its host from its message thread after preparing
    // (and after a state, below) arrives only while the loop runs; without the
    // loop, the latency is what the host holds at that moment.
    const auto readLatency = [&]
    {
        return options.messageLoop ? session.settleLatency (options.latencySettleMs) : plugin->getLatencySamples();
    };

    readLatency();

    const auto outputFile = typedFile (options.output);

    // Renders the input, prints the latency and the tail, and writes the audio
    // to the file unless it is none.
    const auto renderInput = [&] (const juce::File& file) -> bool
    {
        const auto latencyBefore = readLatency();
        std::cout << "latency: " << latencyBefore << " samples\n"
                  << "format latency: " << session.getFormatLatency() << " samples\n";
        const auto rendered = session.render (input);

        // Processing may change the latency too (an effect that reports it once it
        // has run); the host hears of it through the message loop.
        if (const auto latencyAfter = readLatency(); latencyAfter != latencyBefore)
            std::cout << "latency: " << latencyAfter << " samples (after rendering)\n";

        std::cout << "tail: " << juce::String (plugin->getTailLengthSeconds(), 6) << " seconds" << std::endl;

        if (file == juce::File())
            return true;

        if (! writeOutput (file, rendered, options.rate))
        {
            std::cerr << "kalvora_host: cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        std::cout << "output: " << file.getFullPathName() << " (" << rendered.getNumSamples() << " samples, peak "
                  << juce::Decibels::gainToDecibels (rendered.getMagnitude (0, rendered.getNumSamples())) << " dBFS)"
                  << std::endl;
        return true;
    };

    // Each step is printed as it happens (and flushed), so a caller that had to
    // stop the tool can tell where it stood.
    for (int stateNumber = 1; stateNumber <= options.loadStates.size(); ++stateNumber)
    {
        const auto& loadState = options.loadStates[stateNumber - 1];
        std::cout << "restoring: " << loadState << std::endl;

        if (! session.restoreState (typedFile (loadState)))
        {
            std::cerr << "kalvora_host: cannot read state " << loadState << "\n";
            return 1;
        }

        std::cout << "restored: " << loadState << std::endl;

        // Not yet prepared: the next state follows at once, and the last one
        // is followed by the first prepare.
        if (options.restoreBeforePrepare && stateNumber < options.loadStates.size())
            continue;

        if (options.prepareAfterRestore || options.restoreBeforePrepare)
        {
            session.prepare();
            std::cout << (options.restoreBeforePrepare ? "prepared" : "prepared again") << std::endl;
        }

        if (options.quitAfterRestore)
            continue;

        readLatency();
        settle (session, options.settleMs, options.waitForTails[stateNumber - 1], options.messageLoop);

        if (options.renderEachState)
        {
            const auto file = juce::velk::SafeRelativePath::child (outputFile.getParentDirectory(),
                                                                   outputFile.getFileNameWithoutExtension() + "-"
                                                                       + juce::String (stateNumber) + ".wav");
            if (file == juce::File())
            {
                std::cerr << "kalvora_host: cannot name the output of state " << stateNumber << "\n";
                return 1;
            }

            if (! renderInput (file))
                return 1;
        }

    }

    if (options.quitAfterRestore)
    {
        std::cout << "quitting" << std::endl;
        return 0;
    }

    if (options.restoreBeforePrepare && options.loadStates.isEmpty())
        session.prepare();

    for (const auto& key : options.settingOrder)
    {
        if (session.findParameter (key) == nullptr)
        {
            std::cerr << "kalvora_host: no parameter " << key << "\n";
            return 1;
        }

        if (! session.setParameter (key, options.settings[key]))
        {
            std::cerr << "kalvora_host: " << key << " never shows " << options.settings[key].quoted() << "\n";
            return 1;
        }
    }

    const auto& description = session.getDescription();
    std::cout << "plugin: " << description.name << " by " << description.manufacturerName << ", version "
              << description.version << " (" << description.pluginFormatName << ")\n"
              << "category: " << description.category << "\n"
              << "parameters: " << plugin->getParameters().size() << "\n";

    if (options.listParameters)
        for (auto* p : plugin->getParameters())
            std::cout << "  " << p->getParameterIndex() << "\t" << p->getName (256) << "\t"
                      << p->getCurrentValueAsText() << "\n";

    // With a render after each state, the last of those is the render of the
    // last state.
    if (! options.renderEachState && ! renderInput (options.output.isNotEmpty() ? outputFile : juce::File()))
        return 1;

    if (options.saveState.isNotEmpty() && ! session.saveState (typedFile (options.saveState)))
    {
        std::cerr << "kalvora_host: cannot write state " << options.saveState << "\n";
        return 1;
    }

    if (options.screenshot.isNotEmpty())
    {
        const auto file = typedFile (options.screenshot);
        juce::Rectangle<int> size;

        // The input keeps playing while the window is open, so the picture shows
        // the waveform, the meter and any gain reduction as they are while the
        // user plays; the wait lets the waveform display fill its four beats.
        RealtimePlayer player (session, input);
        player.start();
        error = EditorScreenshot::capture (*plugin, options.editorWidth, file, size, 3000);
        player.stop();

        if (error.isNotEmpty())
        {
            std::cerr << "kalvora_host: " << error << "\n";
            return 1;
        }

        std::cout << "screenshot: " << file.getFullPathName() << " (" << size.getWidth() << " x " << size.getHeight()
                  << ")\n";
    }

    return 0;
}
