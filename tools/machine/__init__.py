"""The QEMU machine that runs the firmware: its command line, its state folder and the files in it.

`./run` and the machine tests both start it from here, so that they run one and the same machine.
"""
