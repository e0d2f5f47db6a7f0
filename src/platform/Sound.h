#pragma once
// Sounds played from memory. The data is written to a private file in the
// per-user runtime folder and handed to a sound player: the command in
// DOVREL_SOUND_COMMAND (a program path, the file is appended as its last
// argument), else "paplay", else "aplay" from PATH. Without any player the
// call is silent. Playback runs detached; its errors are not reported.
#include <cstddef>
#include <string>

namespace platform {

class Sound {
public:
    // Starts playing a WAV held in memory and returns at once. False when
    // nothing was started (no player, empty data or the file could not be
    // written).
    static bool playWavAsync(const char *data, std::size_t size);
};

} // namespace platform
