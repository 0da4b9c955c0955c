#include "velk/files/LoadStop.h"

namespace juce::velk
{
namespace
{
    thread_local LoadStop::Scope* innermostScope = nullptr;
} // namespace

bool LoadStop::isRequested() noexcept
{
    if (Thread::currentThreadShouldExit())
        return true;

    try
    {
        const auto* scope = innermostScope;
        return scope != nullptr && scope->shouldStop && scope->shouldStop();
    }
    catch (...)
    {
        return true; // a predicate that cannot answer stops the work
    }
}

LoadStop::Scope::Scope (std::function<bool()> predicate)
    : shouldStop (std::move (predicate)),
      outer (innermostScope)
{
    innermostScope = this;
}

LoadStop::Scope::~Scope()
{
    jassert (innermostScope == this); // scopes end in the reverse order of their start
    innermostScope = outer;
}
} // namespace juce::velk
