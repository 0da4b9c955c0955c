/*
 * Owns an attack and a sustain instance of each effect engine and passes calls on to them. Work on
 * a whole set, such as prepare and snapToTargets, goes through every pair, while process and reset
 * reach a single engine through visit, which turns the run-time effect type into the concrete
 * engine class. The engines share no base class here, so differences between them are settled at
 * compile time inside generic lambdas.
 */
#include "EffectEngines.h"

#include <cmath>
#include <type_traits>

namespace
{
    // The fallback answer, used when the specialisation below does not fit.
    template <class Engine, class = void>
    struct HasReset : std::false_type
    {
    };

    // Chosen only if calling reset() on an engine compiles; otherwise substitution fails silently
    // and the false version above stands. An engine that gains a public reset() is thus picked up
    // with no change here.
    template <class Engine>
    struct HasReset<Engine, std::void_t<decltype (std::declval<Engine&>().reset())>> : std::true_type
    {
    };

    // Fills both slots, index 0 first, with default-constructed engines. The pitch shifter needs a
    // constructor argument for each half, so it cannot go through here.
    template <class Engine>
    void create (EffectEngines::Pair<Engine>& pair)
    {
        for (auto& engine : pair)
            engine = std::make_unique<Engine>();
    }
} // namespace

// Fills every pair up front, because prepare, visit and snapToTargets dereference the pointers
// without testing them. A new engine pair needs a line here as well as in prepare, snapToTargets
// and visit.
EffectEngines::EffectEngines()
{
    // The two pitch shifters do their hops in different host blocks.
    pitchShifter[0] = std::make_unique<DSP_PitchShifter> (false);
    pitchShifter[1] = std::make_unique<DSP_PitchShifter> (true);
    create (lofi);
    create (stereoTools);
    create (tremolo);
    create (vibrato);
    create (delay);
    create (flanger);
    create (phaser);
    create (enhancer);
    create (convolution);
    create (compressor);
    create (saturation);
    create (reverb);
    create (eq);
    create (limiter);
    create (chorus);
}

EffectEngines::~EffectEngines() = default;

// May run again with a new rate or block size: it passes the values to the existing engines and
// never recreates them, so references to engines stay valid.
void EffectEngines::prepare (double sampleRate, int maximumBlockSize)
{
    // Engines that size buffers take the block size too; the others only the rate.
    const auto forBoth = [] (auto& pair, auto&& prepareOne)
    {
        for (auto& engine : pair)
            prepareOne (*engine);
    };

    forBoth (pitchShifter, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (lofi, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (stereoTools, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (tremolo, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (vibrato, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (delay, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (flanger, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (phaser, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (enhancer, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (convolution, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (compressor, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (saturation, [&] (auto& e) { e.prepare (sampleRate); });
    forBoth (reverb, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (eq, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (limiter, [&] (auto& e) { e.prepare (sampleRate, maximumBlockSize); });
    forBoth (chorus, [&] (auto& e) { e.prepare (sampleRate); });
}

void EffectEngines::snapToTargets() noexcept
{
    // Every engine, whether or not a chain plays it now: one that joins a chain
    // later starts from what it was last given, as it would have after its glide.
    const auto forBoth = [] (auto& pair)
    {
        for (auto& engine : pair)
            engine->snapToTargets();
    };

    forBoth (pitchShifter);
    forBoth (lofi);
    forBoth (stereoTools);
    forBoth (tremolo);
    forBoth (vibrato);
    forBoth (delay);
    forBoth (flanger);
    forBoth (phaser);
    forBoth (enhancer);
    forBoth (convolution);
    forBoth (compressor);
    forBoth (saturation);
    forBoth (reverb);
    forBoth (eq);
    forBoth (limiter);
    forBoth (chorus);
}

// Each case hands visitOne a different class, so the visitor has to be generic and its body has to
// compile for all sixteen of them, not just for the type asked for at run time.
template <class Visit>
void EffectEngines::visit (ChainHalf half, EffectType type, Visit&& visitOne)
{
    // There is no default: a value without a case calls nothing, which leaves the buffer untouched
    // in process.
    switch (type)
    {
        case EffectType::chorus:       visitOne (engineOf (chorus, half)); break;
        case EffectType::compressor:   visitOne (engineOf (compressor, half)); break;
        case EffectType::convolution:  visitOne (engineOf (convolution, half)); break;
        case EffectType::delay:        visitOne (engineOf (delay, half)); break;
        case EffectType::enhancer:     visitOne (engineOf (enhancer, half)); break;
        case EffectType::eq:           visitOne (engineOf (eq, half)); break;
        case EffectType::flanger:      visitOne (engineOf (flanger, half)); break;
        case EffectType::limiter:      visitOne (engineOf (limiter, half)); break;
        case EffectType::lofi:         visitOne (engineOf (lofi, half)); break;
        case EffectType::phaser:       visitOne (engineOf (phaser, half)); break;
        case EffectType::pitchShifter: visitOne (engineOf (pitchShifter, half)); break;
        case EffectType::reverb:       visitOne (engineOf (reverb, half)); break;
        case EffectType::saturation:   visitOne (engineOf (saturation, half)); break;
        case EffectType::stereoTools:  visitOne (engineOf (stereoTools, half)); break;
        case EffectType::tremolo:      visitOne (engineOf (tremolo, half)); break;
        case EffectType::vibrato:      visitOne (engineOf (vibrato, half)); break;
    }
}

// The engine overwrites the first n samples of the buffer; n must not exceed the buffer's length.
// For the compressor, a 512-sample buffer with n = 64 becomes a view of samples 0 to 63 that
// shares the buffer's memory, so nothing is copied back. decay_t strips the reference from the
// type of engine, without which the comparison would never match.
void EffectEngines::process (ChainHalf half, EffectType type, juce::AudioBuffer<float>& buffer, int n)
{
    visit (half, type,
           [&buffer, n] (auto& engine)
           {
               // The compressor takes its block as an audio block view.
               if constexpr (std::is_same_v<std::decay_t<decltype (engine)>, DSP_Compressor>)
                   engine.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n), n);
               else
                   engine.process (buffer, n);
           });
}

// Touches only the engine of this half and type; its partner in the other half keeps its state.
void EffectEngines::reset (ChainHalf half, EffectType type) noexcept
{
    visit (half, type,
           [] (auto& engine)
           {
               // A plain if would still compile the call for engines that have no reset() and fail
               // to build. With if constexpr the call is dropped for them, and resetting such an
               // engine does nothing.
               if constexpr (HasReset<std::decay_t<decltype (engine)>>::value)
                   engine.reset();
           });
}
