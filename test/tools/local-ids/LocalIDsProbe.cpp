//===- LocalIDsProbe.cpp - Print this process's identifiers ---------------===//

#include "Support/Telemetry/LocalIDs.h"

#include <cstdio>

// Prints the machine and session identifiers that createLocalIDs() returns in this process, on one
// line.
int main() {
  const Q::Telemetry::LocalIDs &ids = Q::Telemetry::createLocalIDs();
  std::printf("machineid %s sessionid %s\n", ids.machineID.c_str(),
              ids.sessionID.c_str());
  return 0;
}
