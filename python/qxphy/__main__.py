"""python -m qxphy: the qxphy command."""
import sys

from qxphy.cli import main

if __name__ == "__main__":
    sys.exit(main())
