#!/bin/bash
# Installs or updates the Tessara node for the current user.
echo "install script not written yet" >&2
exit 1
