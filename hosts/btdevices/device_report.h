// What bt-devices shows: the devices, applications and connections of the
// store, read through btstore, as text for people or JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include "ConnectionRecord.h"
#include "DeviceRecord.h"

namespace btdevices {

struct Service {
  std::string name;
  uint32_t uuid = 0;
};

struct Device {
  btstore::CDeviceRecord record;
  std::vector<Service> services;
};

struct Application {
  std::string key;
  std::unique_ptr<btstore::CAppRecord> record;
};

struct Store {
  std::vector<Device> devices;
  std::vector<Application> applications;
  std::vector<std::unique_ptr<btstore::CConnectionRecord>> connections;
};

// Reads the whole store; keys that are no records (a device key whose name
// is no address) are left out.
Store ReadStore();

// "phone (cellular)", "computer (laptop)" ...
std::string ClassInWords(const btstore::DevClass& devClass);
// "Serial port", "Object push" ... or "0x1234".
std::string ServiceInWords(uint32_t uuid);

enum class Part { all, devices, applications, connections };
std::string Text(const Store& store, Part part);
std::string Json(const Store& store, Part part);
// One device (by address) or one connection (by name); empty when none.
std::string ShowText(const Store& store, const std::string& what);
std::string ShowJson(const Store& store, const std::string& what);

// JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace btdevices
