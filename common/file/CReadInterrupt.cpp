/*
 * Keeps one stop-test pointer per thread; each Scope installs its own and restores the one it
 * found, so nested scopes unwind in order.
 */
#include "common/file/CReadInterrupt.h"

#include <utility>

namespace
{
thread_local const std::function<bool()>* t_shouldStop = nullptr;
} // namespace

CReadInterrupt::Scope::Scope(std::function<bool()> shouldStop)
    : m_shouldStop(std::move(shouldStop)), m_previous(t_shouldStop)
{
    t_shouldStop = m_shouldStop ? &m_shouldStop : nullptr;
}

CReadInterrupt::Scope::~Scope()
{
    t_shouldStop = m_previous;
}

bool CReadInterrupt::IsRequested()
{
    return t_shouldStop != nullptr && (*t_shouldStop)();
}
