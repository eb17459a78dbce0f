"""What the Python tests share: the device table as the module lists it."""
import QXPrimitives as qx


def listing():
    """Every row QXPhyEnumDevice gives, from index 0 up to the first status
    other than 0."""
    rows = []
    while True:
        d = qx.QXPhyEnumDevice(len(rows))
        if d["status"] != 0:
            return rows
        rows.append(d)
