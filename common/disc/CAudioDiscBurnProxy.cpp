/*
 * Holds the one burner. An audio-CD burner is made on first use unless the constructor was handed
 * one.
 */
#include "common/disc/CAudioDiscBurnProxy.h"

#include "common/disc/CAudioCDBurn.h"

CAudioDiscBurnProxy::CAudioDiscBurnProxy(eClassID) {}

CAudioDiscBurnProxy::CAudioDiscBurnProxy(std::unique_ptr<CAudioDiscBurnBase> instance)
    : m_instance(std::move(instance))
{
}

CAudioDiscBurnProxy::~CAudioDiscBurnProxy() = default;

CAudioDiscBurnBase* CAudioDiscBurnProxy::GetInstance()
{
    // Under the lock, concurrent first calls create only one burner.
    CScopedCriticalSection lock(m_lock);
    if (m_instance == nullptr)
        m_instance = std::make_unique<CAudioCDBurn>();
    return m_instance.get();
}
