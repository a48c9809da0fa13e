# shellcheck shell=sh
# Shared by the hostile saves (sourced, not run): the work folder and fail()
# of the scripts' tests, a random number, and the agent configuration that
# the saves go to: laid down, read back, and the temporary copies beside it.
. "$(dirname "$0")/../../scripts/test_support.sh"

# A number from 0 to $1 - 1.
random_below() {
  echo $(($(od -An -N4 -tu4 /dev/urandom | tr -d ' ') % $1))
}

# write_config PATH ADDRESS BYTES: a configuration holding ADDRESS and a
# member of the agent's own BYTES long.
write_config() {
  padding=$(head -c "$3" /dev/zero | tr '\0' p)
  printf '{\n  "coordinator_ip": "%s",\n  "agent_own": "%s"\n}' "$2" "$padding" >"$1"
}

# The address the configuration at $1 holds.
stored_address() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["coordinator_ip"])' "$1" \
    2>/dev/null || echo "(not a whole JSON object)"
}

# How many temporary copies of a save lie in the folder $1.
temporary_copies() {
  find "$1" -maxdepth 1 -name '.tmp-*' | wc -l
}
