// kalvora_host: a console host that loads a built VST3 or VST2 plug-in,
// renders audio through it and can take a picture of its editor.

#include "BusyLoad.h"
#include "EditorScreenshot.h"
#include "HostSession.h"
#include "RealtimePlayer.h"
#include "TestSignal.h"
#include "ThreadCensus.h"
#include "velk/files/SafeRelativePath.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <iostream>
#include <thread>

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
        // The product is taken in double, so a long input does not overflow int before the
        // division. One second at 44100 Hz taken to 48000 Hz gives 44100 * 48000 / 44100 = 48000
        // samples.
        const auto length = (int) std::llround ((double) input.getNumSamples() * toRate / fromRate);
        juce::AudioBuffer<float> output (input.getNumChannels(), length);
        // MemoryAudioSource wants a buffer it may write to, and with false as its second argument
        // it refers to that buffer instead of copying it. This copy keeps the caller's input const
        // and has to outlive the source, so it is declared first.
        juce::AudioBuffer<float> copy (input);
        juce::MemoryAudioSource source (copy, false);
        juce::ResamplingAudioSource resampler (&source, false, input.getNumChannels());
        // The ratio counts input samples per output sample: from 44100 to 48000 Hz it is 0.91875,
        // from 96000 to 48000 Hz it is 2. It is set before prepareToPlay, which sizes the
        // resampler's work by it.
        resampler.setResamplingRatio (fromRate / toRate);
        resampler.prepareToPlay (4096, toRate);

        // The block size matches the one given to prepareToPlay, and the last block takes what is
        // left: a length of 10000 runs as 4096, 4096 and 1808. Where the resampler reads past the
        // end of the input, the source supplies silence.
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
  --realtime-blocks N    before the render, process N blocks of silence in real time, then render
                         offline, telling the plug-in only through the process mode (no release, no
                         prepare), as a DAW's export right after playback: a VST3 hears it with the
                         next block, a VST2 when it asks the host's process level
  --release-during-render MS
                         render on a thread of its own and, MS milliseconds after the render began,
                         stop it after the block in progress and release the plug-in from this thread
                         through its format (a VST3's component deactivated, a VST2 switched off),
                         while that block runs; prints how long the release took, when the render
                         stopped and the tail the plug-in then reports. Nothing is written
  --destroy-during-render MS
                         the same, destroying the plug-in (MS milliseconds after the render began, or
                         after the render stopped when released first); prints how long that took
  --no-message-loop      never run the message loop, as batch hosts do: latencies are read as they
                         stand and --settle only processes silence
  --set ID_OR_NAME=TEXT  set a parameter from a plain-value text, or @x for a normalised value (repeatable)
  --load-state FILE      restore a state chunk (saved from either format) before rendering; repeatable:
                         the states are restored in the order given
  --wait-for-tail S      after a restored state, first keep processing silence until the plug-in
                         reports a tail of at least S seconds (a loaded impulse's length counts in
                         it once the plug-in plays it), for at most --tail-wait-limit; then --settle
                         follows. Repeatable: the n-th value is for the n-th state, and a state
                         without one does not wait
  --tail-wait-limit S    the longest --wait-for-tail waits, in seconds (default 5)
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
  --busy-threads N       keep N spinning threads per core running for the whole run, as on a loaded
                         machine
  --thread-census        before the plug-in is removed, print the process's threads by name
                         ("threads: ..."); the tool's own framework Timer thread is started first, so
                         a second "JUCE Timer" is the plug-in's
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

    // What the command line asked for. parse fills it, but two values are settled later: readInput
    // replaces a rate of 0 by the rate the run uses, and main derives setup.prepare from
    // restoreBeforePrepare before it loads the plug-in.
    struct Options
    {
        // An empty string means the option was not given; main tests these with isEmpty and
        // isNotEmpty instead of keeping flags.
        juce::String plugin, input, output, saveState, screenshot;
        juce::StringArray loadStates;
        // Paired with loadStates by index, and may be shorter: the entry at index 0 belongs to the
        // first state.
        juce::Array<double> waitForTails;
        TestSignal::Kind signal = TestSignal::Kind::drums;
        double frequency = 440.0, seconds = 4.0, rate = 0.0, bpm = 120.0; // rate 0: not given
        double tailWaitLimitSeconds = 5.0;
        float amplitude = 0.5f;
        int block = 512, editorWidth = 0, settleMs = 0, latencySettleMs = 300, realtimeBlocks = 0, busyThreads = 0,
            releaseDuringRenderMs = -1, destroyDuringRenderMs = -1; // -1: not asked
        bool playHead = true, listParameters = false, prepareAfterRestore = false, quitAfterRestore = false,
             renderEachState = false, messageLoop = true, restoreBeforePrepare = false, threadCensus = false;
        HostSession::Setup setup;
        // The pair array finds the text for a key, and settingOrder keeps the order of the command
        // line. A key given twice with the texts 1 and 2 stands twice in settingOrder but holds
        // only 2 here, so both passes in main set 2.
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
    };

    // Walks the arguments once and stops at the first error; the checks that involve several
    // options follow when all are read, so the order of the options does not matter to them. On
    // false, options may be half filled and must not be used.
    bool parse (const juce::StringArray& args, Options& options, juce::String& error)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            // The reference stays bound to the option's own element when next() moves i on, so the
            // message in next() still names the option and not its value.
            const auto& arg = args[i];
            // Takes the argument after the option and moves i past it, so the loop does not read
            // the value as an option. The value is taken as it stands, even when it starts with
            // two dashes.
            const auto next = [&]() -> juce::String
            {
                if (i + 1 >= args.size())
                {
                    // The error does not leave the branch that called: it goes on with an empty
                    // text, and the test below the chain ends the parse. Branches that set an
                    // error of their own therefore check first that there is none, to keep this
                    // message.
                    error = arg + " needs a value";
                    return {};
                }
                return args[++i];
            };

            // Texts that are no number read as 0 in the numeric options. For --block that is
            // refused by the checks after the loop; for --settle it means no settling, and for
            // --rate it counts as not given.
            if (arg == "--plugin")               options.plugin = next();
            else if (arg == "--input")           options.input = next();
            else if (arg == "--output")          options.output = next();
            else if (arg == "--load-state")      options.loadStates.add (next());
            else if (arg == "--settle")          options.settleMs = next().getIntValue();
            else if (arg == "--wait-for-tail")   options.waitForTails.add (next().getDoubleValue());
            else if (arg == "--tail-wait-limit") options.tailWaitLimitSeconds = next().getDoubleValue();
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
            else if (arg == "--realtime-blocks") options.realtimeBlocks = next().getIntValue();
            else if (arg == "--release-during-render") options.releaseDuringRenderMs = next().getIntValue();
            else if (arg == "--destroy-during-render") options.destroyDuringRenderMs = next().getIntValue();
            else if (arg == "--no-message-loop") options.messageLoop = false;
            else if (arg == "--thread-census")   options.threadCensus = true;
            else if (arg == "--busy-threads")    options.busyThreads = juce::jlimit (0, 16, next().getIntValue());
            else if (arg == "--restore-before-prepare") options.restoreBeforePrepare = true;
            else if (arg == "--layout")
            {
                const auto layout = next();
                // Without a colon this yields the whole text and the next line an empty one, so
                // "2" would read as 2 inputs and 0 outputs; the condition below tests for the
                // colon on its own for that reason.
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
                // parseKind writes the kind straight into options.signal. It is skipped after a
                // missing value, so the message stays "needs a value" and does not become an
                // unknown signal with no name.
                const auto kind = next();
                if (error.isEmpty() && ! TestSignal::parseKind (kind, options.signal))
                    error = "unknown signal: " + kind;
            }
            else if (arg == "--set")
            {
                const auto assignment = next();
                // Key and text part at the first equals sign, so the text may contain more of
                // them: "Name=a=b" gives the key "Name" and the text "a=b". A key that itself
                // contains an equals sign cannot be given this way.
                const auto key = assignment.upToFirstOccurrenceOf ("=", false, false);
                if (error.isEmpty() && ! assignment.containsChar ('='))
                    error = "--set needs ID_OR_NAME=VALUE";
                options.settingOrder.add (key);
                options.settings.set (key, assignment.fromFirstOccurrenceOf ("=", false, false));
            }
            else
                error = "unknown option: " + arg;

            // Tested once per argument, after the whole chain, so that it catches a missing value,
            // a malformed value and an unknown option alike.
            if (error.isNotEmpty())
                return false;
        }

        // Only the first check that fails is reported. A rate of exactly 0 passes as not given.
        // The tail limit is tested as not (x >= 0) instead of x < 0, because a NaN fails every
        // comparison and would slip through the plain form.
        if (options.plugin.isEmpty())
            error = "--plugin is required";
        else if ((options.rate != 0.0 && ! isUsableRate (options.rate)) || options.block < 1)
            error = "the sample rate must lie between 8000 and 384000 Hz and the block size must be positive";
        else if (options.editorWidth < 0)
            error = "--editor-width must be positive";
        else if (options.settleMs < 0 || options.latencySettleMs < 0 || options.realtimeBlocks < 0
                 || ! (options.tailWaitLimitSeconds >= 0.0))
            error = "--settle, --latency-settle, --realtime-blocks and --tail-wait-limit must not be negative";
        else if ((options.releaseDuringRenderMs >= 0 || options.destroyDuringRenderMs >= 0)
                 && (options.renderEachState || options.screenshot.isNotEmpty() || options.saveState.isNotEmpty()))
            error = "--release-during-render and --destroy-during-render end the run with the render";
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
            // Generated input has no rate of its own, so the default comes in here. From this
            // point options.rate is never 0, which main relies on when it loads the plug-in and
            // writes the output.
            if (options.rate == 0.0)
                options.rate = 48000.0;

            // Rounded up, so a fraction of a sample still counts: 0.0001 s at 48000 Hz is 4.8 and
            // gives 5 samples.
            const auto length = (int) std::ceil (options.seconds * options.rate);
            // A tempo of 0 means that the play head reports none; the generator still gets a
            // usable tempo, 120, in that case.
            buffer = TestSignal::generate (options.signal, 2, length, options.rate, options.frequency,
                                           options.amplitude, options.bpm > 0.0 ? options.bpm : 120.0);
            return true;
        }

        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        // createReaderFor returns null both for a file it cannot open and for a format that none
        // of the registered ones recognises; the message below covers both.
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (typedFile (options.input)));

        if (reader == nullptr)
        {
            error = "cannot read " + options.input;
            return false;
        }

        const auto fileRate = reader->sampleRate;

        // Checked before anything is sized from the rate. With both rates between 8000 and 384000
        // Hz, resampling lengthens the input by a factor of 48 at most.
        if (! isUsableRate (fileRate))
        {
            std::cout << "refusing " << options.input << ": its sample rate of " << fileRate
                      << " Hz lies outside 8000 to 384000 Hz" << std::endl;
            error = options.input + " has an unusable sample rate";
            return false;
        }

        // The plug-in is fed from two channels whatever the file holds: a mono file is read into
        // both, and of a file with more channels the first two are taken.
        juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
        reader->read (&samples, 0, (int) reader->lengthInSamples, 0, true, true);

        // When the rates agree the samples are moved on untouched, since even a ratio of 1 through
        // the resampler would filter them.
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
    void settle (HostSession& session, int milliseconds, double minimumTail, double waitLimitSeconds, bool messageLoop)
    {
        // Gives the message thread about 2 ms per block to deliver timers and asynchronous
        // callbacks. Without the message loop it does nothing, and only the audio side advances.
        const auto idle = [messageLoop]
        {
            if (messageLoop)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        };

        juce::AudioBuffer<float> silence (2, session.getBlockSize());
        // A new AudioBuffer holds undefined samples, so it must be cleared. render takes its input
        // as const and returns the output apart, so one cleared block serves each call below.
        silence.clear();
        const auto start = juce::Time::getMillisecondCounter();
        // Both readings are unsigned 32-bit values, so their difference stays right even when the
        // counter wraps round to 0 between them.
        const auto elapsed = [start] { return juce::Time::getMillisecondCounter() - start; };

        if (minimumTail > 0.0)
        {
            // The tail is asked for before a block is rendered, so a plug-in that already reports
            // enough costs no time. The limit is given in seconds and compared in milliseconds: 5
            // becomes 5000.
            while (session.getPlugin()->getTailLengthSeconds() < minimumTail && elapsed() < waitLimitSeconds * 1000.0)
            {
                session.render (silence);
                idle();
            }

            // Read again because the loop may have ended on either condition. Running out of time
            // is only reported; the run goes on with the settling below.
            if (const auto tail = session.getPlugin()->getTailLengthSeconds(); tail < minimumTail)
                std::cout << "the tail stayed at " << juce::String (tail, 6) << " seconds" << std::endl;
            else
                std::cout << "the tail reached " << juce::String (tail, 6) << " seconds after " << (int) elapsed()
                          << " ms" << std::endl;
        }

        // Taken after the wait for the tail, so the time spent there is not deducted from the
        // settling.
        const auto settleStart = elapsed();
        // The audio that must pass through: 300 ms at 48000 Hz is 14400 samples, which takes 29
        // blocks of 512 (28 would give 14336).
        const auto samples = (double) milliseconds * 0.001 * session.getSampleRate();

        // Runs until both conditions are met: a fast machine renders the samples early and goes on
        // until the time is up, a slow one goes on until the samples are done. With 0 milliseconds
        // neither holds and no block runs. The cast to unsigned relies on parse refusing negative
        // values.
        for (double done = 0.0; done < samples || elapsed() - settleStart < (juce::uint32) milliseconds;
             done += silence.getNumSamples())
        {
            session.render (silence);
            idle();
        }
    }

    /** Processes blocks of silence in real time, then tells the plug-in it
        renders offline through the process mode alone, as a DAW exports right
        after playback: JUCE's hosting passes the mode with every block of a
        VST3 and answers a VST2's question for its process level with it. */
    void playThenGoOffline (HostSession& session, int numBlocks)
    {
        auto* plugin = session.getPlugin();
        // Replaces the mode that --non-realtime may have set at loading, so the blocks below run
        // as playback in either case.
        plugin->setNonRealtime (false);
        juce::AudioBuffer<float> silence (2, session.getBlockSize());
        silence.clear();

        // The loop does not pace itself by the clock: what marks these blocks as real time is the
        // mode set above, not the speed at which they are rendered.
        for (int i = 0; i < numBlocks; ++i)
            session.render (silence);

        // Nothing is released or prepared between the last block and this call, and the mode is
        // left on for the render that main starts next.
        plugin->setNonRealtime (true);
        std::cout << "played " << numBlocks << " blocks in real time, then offline" << std::endl;
    }

    /** Renders the input on a thread of its own and, while its block runs,
        releases and or destroys the plug-in from this thread at the given times
        (ms after the render began; -1 for not at all), printing how long each
        call took. The render stops after the block it has in progress; after a
        release the tool waits for that, then prints the tail the plug-in
        reports (a loaded impulse counts in it) before it destroys it. */
    void endDuringRender (HostSession& session, const juce::AudioBuffer<float>& input, int releaseMs, int destroyMs)
    {
        // The renderer thread uses stop, renderEnded, session and input by reference, so each path
        // through this function must join it before these go out of scope. A std::thread destroyed
        // while still joinable would also terminate the process.
        std::atomic<bool> stop { false };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Needs no atomic: the renderer writes it once before it ends, and this thread reads it
        // only after join(), which orders the two.
        double renderEnded = 0.0;

        std::thread renderer ([&]
                              {
                                  session.render (input, &stop);
                                  renderEnded = juce::Time::getMillisecondCounterHiRes();
                              });

        // Waits for a moment counted from the start of the render, not for a duration. With a
        // release at 100 and a destruction at 50, the second wait returns at once and the
        // destruction follows directly after the release steps.
        const auto waitUntil = [start] (int ms)
        {
            while (juce::Time::getMillisecondCounterHiRes() < start + ms)
                juce::Thread::sleep (1);
        };

        const auto timed = [] (auto&& call)
        {
            const auto from = juce::Time::getMillisecondCounterHiRes();
            call();
            return juce::Time::getMillisecondCounterHiRes() - from;
        };

        // After the join, renderer.joinable() is false; the code below uses that to choose its
        // wording and to avoid a second join, which would throw.
        const auto joinRenderer = [&]
        {
            renderer.join();
            std::cout << "the render stopped " << juce::String (renderEnded - start, 1) << " ms after it began"
                      << std::endl;
        };

        if (releaseMs >= 0)
        {
            waitUntil (releaseMs);
            // Set before the plug-in is released, so that the render begins no further block once
            // it has finished the one in progress.
            stop = true;
            const auto took = timed ([&] { session.deactivate(); });
            std::cout << "released during the render in " << juce::String (took, 1) << " ms" << std::endl;
            joinRenderer();
            // Read after the join, when no block runs any more, and before the destruction below,
            // after which there is no instance left to ask.
            std::cout << "tail when the render stopped: " << juce::String (session.getPlugin()->getTailLengthSeconds(), 6)
                      << " seconds" << std::endl;
        }

        if (destroyMs >= 0)
        {
            waitUntil (destroyMs);
            stop = true;
            // Without a release before it, the renderer has not been joined here, so its last
            // block may still be running while the instance goes away. The join then follows at
            // the end of the function.
            const auto took = timed ([&] { session.unload(); });
            std::cout << "destroyed " << (renderer.joinable() ? "during the render" : "after the render") << " in "
                      << juce::String (took, 1) << " ms" << std::endl;
        }

        // Reached with a joinable thread only when no release was asked for, since the release
        // branch has joined it already.
        if (renderer.joinable())
            joinRenderer();
    }

    bool writeOutput (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
    {
        // FileOutputStream opens an existing file for appending, so an older file has to go first
        // or the new audio would land behind the old.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            return false;

        juce::WavAudioFormat wav;
        // createWriterFor takes over the stream only when it succeeds. On null the stream still
        // belongs to the unique_ptr, which closes it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

        if (writer == nullptr)
            return false;

        // The writer owns the stream from here on; without the release both would delete it.
        stream.release();
        // Samples beyond full scale are clipped on the way to 24-bit integers. The WAV header gets
        // its final length when the writer is destroyed on return.
        return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
} // namespace

// Exit codes: 2 for a command line that cannot be used, 1 for a step that failed during the run, 0
// otherwise. Steps run in a fixed order whatever the order of the options: input, plug-in, states,
// parameters, render, saved state, screenshot.
int main (int argc, char** argv)
{
    // Declared first so that it is destroyed last: the session, its plug-in and the timers below
    // need the framework's message manager until they are gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Options options;
    juce::String error;

    // Asking for help wins over errors elsewhere on the command line, as parse has not run yet. An
    // empty command line prints the same text but counts as a usage error.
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

    // Declared before the session, so the plug-in is removed under the load too.
    std::unique_ptr<BusyLoad> busyLoad;

    if (options.busyThreads > 0)
    {
        busyLoad = std::make_unique<BusyLoad> (options.busyThreads);
        std::cout << "busy threads: " << busyLoad->getNumThreads() << std::endl;
    }

    // The tool's own framework Timer thread runs before the plug-in comes, so
    // the census can tell a second one apart as the plug-in's.
    if (options.threadCensus)
    {
        // Its callback has nothing to do; starting it is what brings up the framework's timer
        // thread.
        struct IdleTimer : juce::Timer
        {
            void timerCallback() override {}
        } idleTimer;

        idleTimer.startTimer (1000);
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        // Gives up after ten seconds, so a thread that does not show up cannot hang the tool; the
        // run then goes on without a message.
        while (ThreadCensus::take()["JUCE Timer"] == 0 && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        idleTimer.stopTimer();
    }

    const auto printCensus = [&options]
    {
        if (options.threadCensus)
            std::cout << "threads: " << ThreadCensus::describe (ThreadCensus::take()) << std::endl;
    };

    HostSession session;
    session.setTempo (options.bpm);
    // The first prepare happens in exactly one place: in load() normally, and with
    // --restore-before-prepare either after the last state in the loop below or, when no state was
    // given, right after that loop.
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
    // Owned by the session and used through the rest of main, so it holds only as long as the
    // session does not unload. The one path that may unload returns right afterwards.
    auto* plugin = session.getPlugin();

    // What the plug-in tells its host from its message thread after preparing
    // (and after a state, below) arrives only while the loop runs; without the
    // loop, the latency is what the host holds at that moment.
    const auto readLatency = [&]
    {
        return options.messageLoop ? session.settleLatency (options.latencySettleMs) : plugin->getLatencySamples();
    };

    // The result is not needed: the call is made to run the message loop, so that what the plug-in
    // posted while it was loaded and prepared arrives before the first state.
    readLatency();

    // Only meaningful when --output was given. The two places that use it make sure of that: parse
    // demands the option for --render-each-state, and the final render tests for it.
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

        // A default-constructed File stands for no output; the render and its printed figures are
        // then all that was wanted.
        if (file == juce::File())
            return true;

        if (! writeOutput (file, rendered, options.rate))
        {
            std::cerr << "kalvora_host: cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        // The peak is the largest magnitude over all channels: 0.5 prints as about -6.02 dBFS, and
        // silence prints as -100, the floor of gainToDecibels.
        std::cout << "output: " << file.getFullPathName() << " (" << rendered.getNumSamples() << " samples, peak "
                  << juce::Decibels::gainToDecibels (rendered.getMagnitude (0, rendered.getNumSamples())) << " dBFS)"
                  << std::endl;
        return true;
    };

    // Each step is printed as it happens (and flushed), so a caller that had to
    // stop the tool can tell where it stood.
    for (int stateNumber = 1; stateNumber <= options.loadStates.size(); ++stateNumber)
    {
        // States are counted from 1 in messages, output names and the option's description, hence
        // the step back by one for the arrays.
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

        // When both options are given the plug-in is still prepared only once here. With
        // --restore-before-prepare and three states, only the third gets this far.
        if (options.prepareAfterRestore || options.restoreBeforePrepare)
        {
            session.prepare();
            std::cout << (options.restoreBeforePrepare ? "prepared" : "prepared again") << std::endl;
        }

        // Goes on with the loop instead of leaving it, so the remaining states are still restored;
        // only the waiting and rendering are left out.
        if (options.quitAfterRestore)
            continue;

        // Called for its side effect again: the plug-in's notices about the restored state are
        // delivered before the silence starts.
        readLatency();
        // Array's operator[] returns a default value for an index out of range, so a state without
        // a --wait-for-tail of its own gets 0.0, which settle takes as no wait.
        settle (session, options.settleMs, options.waitForTails[stateNumber - 1], options.tailWaitLimitSeconds,
                options.messageLoop);

        if (options.renderEachState)
        {
            // For the second state, out.wav becomes out-2.wav in the same folder. The ending is
            // .wav whatever the given name ended in, since writeOutput writes no other format.
            const auto file = juce::velk::SafeRelativePath::child (outputFile.getParentDirectory(),
                                                                   outputFile.getFileNameWithoutExtension() + "-"
                                                                       + juce::String (stateNumber) + ".wav");
            // An empty File means that no path was formed. It must not reach renderInput, which
            // would take it as a request to write nothing and report success.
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
        // Printed while the session still holds the plug-in, so its threads are counted; returning
        // then destroys it.
        printCensus();
        std::cout << "quitting" << std::endl;
        return 0;
    }

    if (options.restoreBeforePrepare && options.loadStates.isEmpty())
        session.prepare();

    // Applied after the last state, so a value given here overrides what that state restored. The
    // renders made by --render-each-state have already run by then.
    for (const auto& key : options.settingOrder)
    {
        // setParameter returns false both for an unknown parameter and for a text that is not
        // shown, so the lookup is made separately to give each its own message.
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

    // Comes after the states and the settings, so the texts show the values the final render
    // starts from.
    if (options.listParameters)
        for (auto* p : plugin->getParameters())
            std::cout << "  " << p->getParameterIndex() << "\t" << p->getName (256) << "\t"
                      << p->getCurrentValueAsText() << "\n";

    if (options.realtimeBlocks > 0)
        playThenGoOffline (session, options.realtimeBlocks);

    // 0 is a valid time, meaning as soon as the render has begun, so not asked for is -1 and the
    // test is >= 0.
    if (options.releaseDuringRenderMs >= 0 || options.destroyDuringRenderMs >= 0)
    {
        endDuringRender (session, input, options.releaseDuringRenderMs, options.destroyDuringRenderMs);
        // The plug-in may be destroyed by now, so nothing below may run. parse has already refused
        // the options that would need it: the saved state, the screenshot and the render after
        // each state.
        return 0;
    }

    // With a render after each state, the last of those is the render of the
    // last state.
    if (! options.renderEachState && ! renderInput (options.output.isNotEmpty() ? outputFile : juce::File()))
        return 1;

    // Saved after the render, so the chunk holds the plug-in as the states, the settings and the
    // processing left it.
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
        // Stopped before the error is looked at, so the player no longer runs on either way out of
        // this block.
        player.stop();

        if (error.isNotEmpty())
        {
            std::cerr << "kalvora_host: " << error << "\n";
            return 1;
        }

        std::cout << "screenshot: " << file.getFullPathName() << " (" << size.getWidth() << " x " << size.getHeight()
                  << ")\n";
    }

    // Must come before main returns: the session is destroyed on the way out, and the plug-in's
    // threads could then no longer be listed.
    printCensus();
    return 0;
}
