// FST marks the opcodes whose numbers it has not confirmed as deprecated; the
// framework's wrapper was built against the same numbers, so use them quietly.
#define FST_DONT_DEPRECATE_UNKNOWN 1
#include <pluginterfaces/fst/aeffectx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits>

// The built VST2 loaded directly through its entry point, as a plain VST2 host
// does, to read what the plug-in tells such a host about itself.

namespace
{
    /** Answers the version query as a VST 2.4 host; everything else with 0. */
    VstIntPtr VSTCALLBACK minimalHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        return opcode == audioMasterVersion ? 2400 : 0;
    }

    using PluginMain = AEffect* (audioMasterCallback);

    /** The VST2 shared object, loaded for the life of the object. */
    struct Vst2Library
    {
        Vst2Library() : handle (dlopen (KALVORA_VST2_BINARY, RTLD_NOW | RTLD_LOCAL)) {}

        ~Vst2Library()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        PluginMain* entryPoint() const
        {
            return reinterpret_cast<PluginMain*> (dlsym (handle, "VSTPluginMain"));
        }

        void* handle;
    };

    VstIntPtr dispatch (AEffect& effect, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f)
    {
        return effect.dispatcher (&effect, opcode, index, value, ptr, opt);
    }
} // namespace

TEST (Vst2Flags, TheEffectNeverClaimsNoSoundInStopAndReportsAUsableTail)
{
    Vst2Library library;
    ASSERT_NE (library.handle, nullptr) << dlerror();
    auto* main = library.entryPoint();
    ASSERT_NE (main, nullptr);

    AEffect* effect = main (minimalHost);
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->magic, kEffectMagic);

    // Reverb, Delay and Convolution ring on after the input stops: a host that
    // honours "no sound in stop" may stop processing at transport stop and
    // cut those tails.
    EXPECT_EQ (effect->flags & effFlagsNoSoundInStop, 0) << "flags " << effect->flags;

    dispatch (*effect, effOpen);
    dispatch (*effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (*effect, effSetBlockSize, 0, 512);
    dispatch (*effect, effMainsChanged, 0, 1);

    EXPECT_EQ (effect->flags & effFlagsNoSoundInStop, 0) << "flags " << effect->flags;

    // The tail in samples: never negative, and within what a VST2 host can
    // hold (the framework's conversion from seconds must not have overflowed).
    const auto tail = dispatch (*effect, effGetTailSize);
    EXPECT_GE (tail, 0);
    EXPECT_LE (tail, (VstIntPtr) std::numeric_limits<int>::max());

    dispatch (*effect, effMainsChanged, 0, 0);
    dispatch (*effect, effClose);
}
