#!/usr/bin/env bash
# The impaired-link stage where / is not a mount point, as in a chroot: it
# must skip with a line saying so, not fail at `ip netns exec`.
#
#   scripts/test-impaired-link-chroot.sh BUILD     (the stage's test build)
#
# The chroot is a folder of the build holding bind mounts of the system's
# /usr, /etc, /dev and /sys, a fresh /proc and /run, and the checkout, made
# in a mount namespace of this script's own: nothing of it is seen outside,
# and it goes when the namespace ends. Only the emptied mount points are
# removed afterwards (rmdir), never anything through a mount.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: test-impaired-link-chroot.sh BUILD}" && pwd)"
case "$build" in
  "$root"/*) ;;
  *) echo "impaired link in a chroot: $build is not inside the checkout" >&2; exit 1 ;;
esac

if ! unshare -m --propagation private true 2>/dev/null; then
  echo "== impaired link in a chroot: skipped: no mount namespace here"
  exit 0
fi

jail="$(mktemp -d "$root/build/link-chroot.XXXXXX")"
mount_points=(usr etc dev sys proc run checkout)
cleanup() {
  local point
  for point in "${mount_points[@]}"; do
    if mountpoint -q "$jail/$point"; then
      echo "impaired link in a chroot: $jail/$point is still mounted; left as it is" >&2
      return 1
    fi
  done
  for point in "${mount_points[@]}"; do rmdir "$jail/$point" 2>/dev/null || true; done
  rm -f "$jail/bin" "$jail/sbin" "$jail/lib" "$jail/lib64"
  rm -rf "$jail/tmp"
  rmdir "$jail"
}
trap cleanup EXIT
for point in "${mount_points[@]}" tmp; do mkdir "$jail/$point"; done
for link in bin sbin lib lib64; do ln -s "usr/$link" "$jail/$link"; done

status=0
out="$(unshare -m --propagation private bash -euc '
  jail="$1" root="$2" build="$3"
  for point in usr etc dev sys; do mount --rbind "/$point" "$jail/$point"; done
  mount -t proc proc "$jail/proc"
  mount -t tmpfs tmpfs "$jail/run"
  mount --rbind "$root" "$jail/checkout"
  exec chroot "$jail" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TMPDIR=/tmp \
    "/checkout/scripts/test-impaired-link.sh" "/checkout/${build#"$root"/}"
' bash "$jail" "$root" "$build" 2>&1)" || status=$?
echo "$out" | sed 's/^/  /'
if [ "$status" -ne 0 ] ||
    ! grep -q '^== impaired link: skipped: / is not a mount point' <<<"$out"; then
  echo "impaired link in a chroot: the stage did not skip with its line ($status)" >&2
  exit 1
fi
echo "== impaired link in a chroot: skipped with its line"
