#pragma once

#include "common/disc/CAudioDiscBurnBase.h"
#include "library/util/CCriticalSection.h"

#include <memory>

// Owns the one burner and creates it on first use. The export manager holds
// the proxy for the life of the application.
//
// Threads. Any thread may ask for the instance; creation runs under the
// proxy's lock. The instance stays valid until the proxy is deleted.
class CAudioDiscBurnProxy
{
public:
    enum eClassID
    {
        kClassAudioCD = 0
    };

    explicit CAudioDiscBurnProxy(eClassID classId = kClassAudioCD);
    // Over a burner made by the caller (an audio-CD burner over a back end
    // of its choosing, as tests use).
    explicit CAudioDiscBurnProxy(std::unique_ptr<CAudioDiscBurnBase> instance);
    virtual ~CAudioDiscBurnProxy();

    CAudioDiscBurnProxy(const CAudioDiscBurnProxy&) = delete;
    CAudioDiscBurnProxy& operator=(const CAudioDiscBurnProxy&) = delete;

    // The burner, created on first use.
    CAudioDiscBurnBase* GetInstance();
    CAudioDiscBurnBase* operator->() { return GetInstance(); }
    operator CAudioDiscBurnBase*() { return GetInstance(); }

private:
    std::unique_ptr<CAudioDiscBurnBase> m_instance;
    CCriticalSection m_lock;
};
