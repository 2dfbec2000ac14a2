#pragma once
// The in-process player service for the game's client: velmar-playerd over a SQLite file in the
// game's data folder, on a loopback port. The one bridge between the server and the client
// library; a program that wants embedded mode links velmar_playerd_embedded and passes this to
// ClientConfig::embedded.
#include <memory>

#include "playerservice/PlayerServiceClient.h"

namespace playerd {

std::shared_ptr<platform::playerservice::EmbeddedService> MakeEmbeddedService();

}  // namespace playerd
