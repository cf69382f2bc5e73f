"""What the cloud services game reads back on its first run: the ads and
services settings of its description, the answers of a shared service, its
own files, and a download that finds no ETag of an earlier run."""

from CloudServicesShared import shared


def expected():
    checks = shared()
    checks.update({"download.changed": True, "download.status": 200})
    return checks
