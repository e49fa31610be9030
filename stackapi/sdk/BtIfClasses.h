// The Bluetooth SDK's classes, for programs that derive from them.
#pragma once

#include "BtIf.h"
#include "BtIfDefinitions.h"
#include "FtpClient.h"
#include "L2CapConn.h"
#include "L2CapIf.h"
#include "ObexDefinitions.h"
#include "OppClient.h"
#include "SdpDiscoveryRec.h"
#include "SdpService.h"
