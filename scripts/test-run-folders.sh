# The test command's own home and temporary folders (sourced by
# scripts/test.sh). The run takes build/test-home as HOME and build/test-tmp
# as TMPDIR, so that nothing of it reaches the user's; at the end,
# run_folders_check fails when anything is left in either. It also lists
# the entries that are new in /tmp: every program of the run takes TMPDIR,
# so a new entry there is of a program that does not, or of another user;
# on a machine that others use at the same time the run cannot tell which,
# so that list is a remark, not a failure.
#
#   run_folders_start BUILD_DIR     at the start (exports HOME and TMPDIR)
#   run_folders_end                 at the end, also of a failed run: removes
#                                   what the run made in /tmp (Xvfb's folder)
#   run_folders_check               then: lists what is left, fails if any

run_folders_list_tmp() { find /tmp -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | sort; }

run_folders_start() {  # build folder
  run_home="$1/test-home"
  run_tmp="$1/test-tmp"
  rm -rf "$run_home" "$run_tmp"
  mkdir -p "$run_home" "$run_tmp"
  export HOME="$run_home" TMPDIR="$run_tmp"
  # Everything the XDG base folders hold follows the run's home.
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
  run_tmp_before="$(run_folders_list_tmp)"
  # Xvfb makes /tmp/.X11-unix for its socket when there is none, and keeps it.
  run_x11_folder_made=yes
  [ ! -e /tmp/.X11-unix ] || run_x11_folder_made=
}

run_folders_end() {
  if [ -n "$run_x11_folder_made" ]; then rmdir /tmp/.X11-unix 2>/dev/null || true; fi
}

run_folders_check() {
  local left status=0
  left="$(cd "$run_home" && find . -mindepth 1 \( -type f -o -type l -o -type s \) -printf '%P\n' |
    sort | head -n 20)"
  if [ -n "$left" ]; then
    echo "test.sh: the run left files in its home folder $run_home:" >&2
    echo "$left" | sed 's/^/  /' >&2
    status=1
  fi
  left="$(cd "$run_tmp" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' | sort | head -n 20)"
  if [ -n "$left" ]; then
    echo "test.sh: the run left entries in its temporary folder $run_tmp:" >&2
    echo "$left" | sed 's/^/  /' >&2
    status=1
  fi
  left="$(comm -13 <(echo "$run_tmp_before") <(run_folders_list_tmp) | head -n 20)"
  if [ -n "$left" ]; then
    echo "test.sh: remark: new in /tmp since the run began (a program that ignores TMPDIR," \
      "or another user's): $(echo "$left" | tr '\n' ' ')"
  fi
  [ "$status" -ne 0 ] || echo "test.sh: nothing left in the run's home and temporary folders"
  return "$status"
}
