"""The second run of the cloud services game: the download sends the ETag
the first run kept, the server answers 304, and the file stays as it was."""

from CloudServicesShared import shared


def expected():
    checks = shared()
    checks.update({"download.changed": False, "download.status": 304})
    return checks
