/*
 * Checks the component basics: the result-code helpers, vmSmartPtr reference counting and its
 * CreateInstance by type id, the reentrant mutex, and which interface ids the two layer types
 * answer. Probe is a component whose destructor counts into g_destroyed, so a test can see exactly
 * when the last reference is released.
 */
#include <gtest/gtest.h>

#include "netcore/agent_layer.h"
#include "netcore/cdn_local_client_layer.h"
#include "netcore/component.h"
#include "netcore/cp_mutex.h"
#include "netcore/cp_timer.h"
#include "netcore/smart_ptr.h"

namespace {

// Counts destructions so that tests can see exactly when an object goes away.
int g_destroyed = 0;

class Probe : public vmCComponent {
 public:
  ~Probe() override { ++g_destroyed; }
};

}  // namespace

TEST(ResultCodes, SuccessBitAndLow20BitComparison) {
  EXPECT_TRUE(vmSucceeded(VM_OK));
  EXPECT_TRUE(vmSucceeded(CP_OK));
  EXPECT_TRUE(vmSucceeded(NW_OK));
  EXPECT_FALSE(vmSucceeded(CP_E_FAIL));
  // 0x2000A has the same low 20 bits as CP_E_WOULDBLOCK, and the comparison also accepts it as a
  // plain number.
  EXPECT_TRUE(vmIsError(CP_E_WOULDBLOCK, 0x2000A));
  EXPECT_TRUE(vmIsError(0x8012000A, CP_E_WOULDBLOCK));  // other area bits, same error
  EXPECT_FALSE(vmIsError(CP_E_WOULDBLOCK, CP_E_INPROGRESS));
  EXPECT_FALSE(vmIsError(0x4002000A, CP_E_WOULDBLOCK));  // a success is never an error
}

TEST(SmartPtr, CreateInstanceKnownTypes) {
  vmSmartPtr p;
  ASSERT_TRUE(p.CreateInstance(TID_TIMER));
  EXPECT_EQ(1, p.As<cpCTimer>()->RefCount());
  ASSERT_TRUE(p.CreateInstance(TID_MUTEX));
  EXPECT_EQ(1, p.As<cpCMutex>()->RefCount());
  // A mutex answers no stack interface, and the call must return VM_E_NOINTERFACE even when given
  // a null out pointer.
  EXPECT_EQ(VM_E_NOINTERFACE, p.Get()->QueryInterface(IID_QOS_NET_STACK, nullptr));
}

TEST(SmartPtr, UnknownTypeReleasesHeldObjectAndStaysEmpty) {
  g_destroyed = 0;
  vmSmartPtr p;
  p = new Probe();
  // 4103 is no known type id. The failed create must still release the Probe it held, destroying
  // it, and leave the pointer empty.
  EXPECT_FALSE(p.CreateInstance(4103));
  EXPECT_FALSE(p);
  EXPECT_EQ(1, g_destroyed);
}

TEST(SmartPtr, CreateTwiceReleasesFirstObject) {
  vmSmartPtr p;
  ASSERT_TRUE(p.CreateInstance(TID_TIMER));
  vmSmartPtr keep = p;  // second reference to the first timer
  auto* first = keep.As<cpCTimer>();
  EXPECT_EQ(2, first->RefCount());
  ASSERT_TRUE(p.CreateInstance(TID_TIMER));
  // Creating again drops this pointer's reference to the first timer, so only keep holds it (count
  // 2 to 1), and a different timer takes its place.
  EXPECT_EQ(1, first->RefCount());
  EXPECT_NE(first, p.As<cpCTimer>());
}

TEST(SmartPtr, AssignmentCountsAndSelfAssignmentChangesNothing) {
  g_destroyed = 0;
  auto* probe = new Probe();
  {
    vmSmartPtr a;
    a = probe;
    EXPECT_EQ(1, probe->RefCount());
    // Assigning the object the pointer already holds must not add a reference.
    a = probe;
    EXPECT_EQ(1, probe->RefCount());
    vmSmartPtr b(a);
    EXPECT_EQ(2, probe->RefCount());
    b.Reset();
    EXPECT_EQ(1, probe->RefCount());
  }
  // Leaving the scope releases the last reference through a, so the Probe is destroyed exactly
  // once.
  EXPECT_EQ(1, g_destroyed);
}

TEST(Mutex, IsReentrantOnItsThread) {
  vmSmartPtr p;
  ASSERT_TRUE(p.CreateInstance(TID_MUTEX));
  cpCMutex* m = p.As<cpCMutex>();
  EXPECT_EQ(CP_OK, m->Lock());
  EXPECT_EQ(CP_OK, m->Lock());
  // TryLock succeeds on the thread that already holds the lock. Three acquisitions then need three
  // Unlock calls, and the last one returns CP_OK.
  EXPECT_TRUE(m->TryLock());
  m->Unlock();
  m->Unlock();
  EXPECT_EQ(CP_OK, m->Unlock());
}

TEST(Layers, AnswerTheStackInterfaceOnly) {
  struct Case {
    uint32_t type;
    // Converts the created object to the stack interface through the concrete class, so the test
    // can check that QueryInterface returns that exact address.
    nwIQoSNetStack* (*primary)(vmIUnknown* specific);
  } cases[] = {
      {TID_AGENT_LAYER,
       [](vmIUnknown* s) -> nwIQoSNetStack* { return static_cast<nwCAgentLayer*>(static_cast<vmIAgentLayer*>(s)); }},
      {TID_CDN_LOCAL_CLIENT_LAYER,
       [](vmIUnknown* s) -> nwIQoSNetStack* {
         return static_cast<nwCCDNLocalClientLayer*>(static_cast<vmICDNLocalClientLayer*>(s));
       }},
  };
  for (const Case& c : cases) {
    vmSmartPtr p;
    ASSERT_TRUE(p.CreateInstance(c.type)) << c.type;
    void* out = nullptr;
    EXPECT_EQ(NW_OK, p.Get()->QueryInterface(IID_QOS_NET_STACK, &out)) << c.type;
    EXPECT_EQ(c.primary(p.Get()), out) << c.type;
    void* other = nullptr;
    // Asking for any other id (here a type id used as an interface id) fails with NW_E_FAIL and
    // leaves the out pointer null.
    EXPECT_EQ(NW_E_FAIL, p.Get()->QueryInterface(TID_CDN_LOCAL_CLIENT_LAYER, &other)) << c.type;
    EXPECT_EQ(nullptr, other);
  }
}
