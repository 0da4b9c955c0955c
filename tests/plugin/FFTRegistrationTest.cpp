/*
 * Loads a probe library twice and checks that its FFT engines register on each load. The library
 * is reached through dlopen and dlsym, and ProbeLibrary closes it at the end of each pass, before
 * the next load. The handle must be checked before find is called, because glibc takes a null
 * handle as the default search scope.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    /** The probe library, which links the core statically like a deliverable. */
    struct ProbeLibrary
    {
        ProbeLibrary() : handle (dlopen (KALVORA_FFT_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL)) {}
        ~ProbeLibrary()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        // Function is a plain function type such as int (int); the result is null when the name is
        // not found.
        template <typename Function>
        Function* find (const char* name) const
        {
            return reinterpret_cast<Function*> (dlsym (handle, name));
        }

        void* handle;
    };
} // namespace

TEST (FFTRegistration, EnginesRegisterWhileASharedLibraryLoadsAndAgainAfterReload)
{
    for (int load = 0; load < 2; ++load)
    {
        ProbeLibrary probe;
        ASSERT_NE (probe.handle, nullptr) << dlerror();

        const auto count = probe.find<int()> ("kalvoraFFTProbeEngineCount");
        const auto priority = probe.find<int (int)> ("kalvoraFFTProbeEnginePriority");
        const auto roundTrip = probe.find<double()> ("kalvoraFFTProbeRoundTripError");
        ASSERT_TRUE (count != nullptr && priority != nullptr && roundTrip != nullptr);

        // Registered at load, before any front end exists, exactly once per load.
        ASSERT_EQ (count(), 2) << "load " << load;
        EXPECT_EQ (priority (0), 2);
        EXPECT_EQ (priority (1), -1);

        const double error = roundTrip();
        EXPECT_GE (error, 0.0);
        EXPECT_LT (error, 1.0e-5);
        // Asked again because running a transform must not register an engine a second time.
        EXPECT_EQ (count(), 2);
    }
}
