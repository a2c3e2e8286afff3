// The two interfaces a connection and its protocol layers talk through. A connection
// (vmIQoSContext) owns a stack of layers (nwIQoSNetStack), index 0 on top; events
// travel from the bottom layer up, each layer's boolean deciding whether the next
// one up is told. Everything here runs on the worker thread under the network lock.
#pragma once
#include <cstdint>

#include "netcore/component.h"
#include "netcore/socket_record.h"
#include "netcore/stream_dispatcher.h"

struct nwBuffer {
  const uint8_t* data;
  uint32_t length;
};

// Connection event codes, also the bits of a connection's event mask.
constexpr uint32_t QOS_EVENT_CONNECT_FAILED = 1;
constexpr uint32_t QOS_EVENT_SEND_EMPTY = 2;
constexpr uint32_t QOS_EVENT_IDLE_TIMEOUT = 4;
constexpr uint32_t QOS_MEASURE_RECEIVE_RATE = 8;
constexpr uint32_t QOS_MEASURE_SEND_RATE = 16;
constexpr uint32_t QOS_EVENT_CLOSE = 32;
constexpr uint32_t QOS_EVENT_64 = 64;

// Bandwidth action types.
enum : int {
  QOS_ACTION_HIGH = 1,
  QOS_ACTION_LOW_SERVER = 2,
  QOS_ACTION_LOW_SERVER_RECEIVE_ONLY = 3,
  QOS_ACTION_LOW_SERVER_SEND_ONLY = 4,
  QOS_ACTION_OWN = 5,
  QOS_ACTION_OWN_RECEIVE_ONLY = 6,
  QOS_ACTION_OWN_SEND_ONLY = 7,
};

constexpr int QOS_DIRECTION_RECEIVE = 0;
constexpr int QOS_DIRECTION_SEND = 1;

// Connection options.
constexpr int QOS_OPTION_CONNECT_TIMEOUT = 1;
constexpr int QOS_OPTION_IDLE_TIMEOUT = 4;
constexpr int QOS_OPTION_ACCEPTED = 64;

enum QosState : int {
  QOS_STATE_NEW = 0,
  QOS_STATE_OPENING = 1,
  QOS_STATE_CREATED = 2,
  QOS_STATE_CONNECTING = 3,
  QOS_STATE_CONNECTED = 4,
  QOS_STATE_FAILED = 5,
  QOS_STATE_SENDING = 6,
  QOS_STATE_RECEIVING = 7,
  QOS_STATE_IDLE = 8,
  QOS_STATE_CLOSING = 9,
  QOS_STATE_CLOSED = 10,
};

class nwIQoSNetStack;

class vmIQoSContext : public vmIUnknown {
 public:
  virtual vmResult Open(int actionType, uint32_t eventMask, cpSocketRecord* record) = 0;
  virtual vmResult SetActionLimit(int direction, const int* bytesPerSecond) = 0;
  virtual vmResult SetAction(int actionType) = 0;
  virtual vmResult SetEventMask(uint32_t mask) = 0;
  virtual vmResult AddEventMask(uint32_t bits) = 0;
  virtual vmResult RemoveEventMask(uint32_t bits) = 0;
  virtual vmResult SetOption(int option, const int* values) = 0;
  virtual vmResult GetState(int* out) = 0;
  virtual vmResult Connect(const NetAddress* address) = 0;
  virtual vmResult SendFromLayer(nwIQoSNetStack* layer, const nwBuffer* buffer) = 0;
  virtual vmResult PushLayer(uint32_t typeId) = 0;
  virtual vmResult ArmSelect() = 0;
  virtual vmResult AddMessageHandler(uint16_t category, uint32_t command, nwFramedCallback callback,
                                     void* user) = 0;
  virtual vmResult SetUserData(const int values[2]) = 0;
  virtual vmResult GetUserData(int** out) = 0;
  virtual vmResult Close() = 0;
  // Closes on a later turn of the worker's message loop.
  virtual vmResult PostClose() = 0;
  // The top layer's specific interface, without a reference; null with no layer.
  virtual vmIUnknown* GetTopLayer() = 0;
  virtual vmResult LayerConnected(nwIQoSNetStack* layer) = 0;
  virtual uint32_t LayerDeliver(nwIQoSNetStack* layer, const uint8_t* data, uint32_t length) = 0;
  virtual vmResult GetSendBuffer(void** data, int* end) = 0;
  virtual vmResult Send(const void* data, uint32_t length) = 0;
  virtual vmResult GetReceiveRate(int* out) = 0;
  virtual vmResult GetSendRate(int* out) = 0;
  virtual vmResult GetPendingSendBytes(int* out) = 0;
};

class nwIQoSNetStack : public vmIUnknown {
 public:
  virtual vmResult GetReceiveRate(int* out) = 0;
  virtual vmResult GetSendRate(int* out) = 0;
  virtual void SendFromAbove(const nwBuffer* buffer) = 0;
  virtual void CloseConnection() = 0;
  virtual bool OnConnected() = 0;
  virtual bool OnHostUnreachable() = 0;
  virtual bool OnEvent(uint32_t code) = 0;
  virtual uint32_t OnReceive(const uint8_t* data, uint32_t length) = 0;
  virtual void OnClosed() = 0;
  virtual void SetEventMask(uint32_t mask) = 0;
  virtual void AddEventMask(uint32_t bits) = 0;
  virtual void RemoveEventMask(uint32_t bits) = 0;
  virtual vmResult Connect(const NetAddress* address) = 0;
  virtual void NotifyConnectedUp() = 0;
  virtual uint32_t DeliverUp(const uint8_t* data, uint32_t length) = 0;
  virtual void SendDown(const nwBuffer* buffer) = 0;
  virtual void OnCloseNotify() = 0;
  virtual bool OnConnectFailed() = 0;
  virtual bool OnSendReady() = 0;
  virtual bool OnIdleTimeout() = 0;
  virtual bool OnEvent64() = 0;
  virtual void RegisterHandlers() = 0;
  // The connection the layer sits on; no reference is taken.
  virtual void SetOwner(vmIQoSContext* owner) = 0;
};
