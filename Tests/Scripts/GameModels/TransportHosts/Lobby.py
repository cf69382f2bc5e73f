"""The lobby's transport figures: host ids count from 0 in a table of 16,
channel ids from 0 in order of adding, buffers of the default 2000 bytes,
PacketSize at least the 28 bytes of the IP and UDP headers, scene ids from 1."""

NOT_INITIALIZED = ("NullReferenceException: Before using the library you should call Init() "
                   "and do not forget to call Shutdown() afterwards")


def expected():
    channels = ["Reliable", "Unreliable"]
    scene_counter = 1
    first, scene_counter = scene_counter, scene_counter + 1
    second, scene_counter = scene_counter, scene_counter + 1
    # AddSceneId(10) moves a counter below it to 10 + 1.
    scene_counter = 10 + 1 if 10 > scene_counter else scene_counter
    return {
        "transport.startedBeforeInit": False,
        "transport.beforeInit": NOT_INITIALIZED,
        "transport.started": True,
        "transport.qnetThread": True,
        "config.reliableId": 0,
        "config.unreliableId": 1,
        "config.channelCount": len(channels),
        "config.channel1": channels[1],
        "config.channelPastCount": "IndexOutOfRangeException: requested channel greater than channel size",
        "config.packetSize27": "IndexOutOfRangeException: PacketSize is too small",
        "config.packetSizeKept": 1500,
        # 255 channels fill ids 0 to 254; the next has no id to take.
        "config.lastChannelId": 6,  # StateUpdate
        "config.channel256": "IndexOutOfRangeException: exceeded channel limit, maximum allowed channels is 255",
        "config.crowdedCount": 255,
        "host.id": 0,
        "host.maxPacketSize": 2000,
        "host.secondOnSamePort": -1,
        "host.nullTopology": "NullReferenceException: topology is not defined",
        "host.portOutOfRange": "ArgumentOutOfRangeException: port {70000} is out of range [0, 65535]",
        "host.removeFirst": True,
        "host.removeUnknown": False,
        "scene.first": first,
        "scene.second": second,
        "scene.afterTen": scene_counter,
        "transport.startedAfterShutdown": False,
        "transport.afterShutdown": NOT_INITIALIZED,
    }
