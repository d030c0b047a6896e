#!/bin/bash
# Real share servers behind a delayed link, and their FUSE clients mounted on
# this machine, everything under $SHARES (default /tmp/fnclean-shares).
#   stack.sh install     the Debian packages
#   stack.sh up MS       namespaces, link (MS ms each way), sshd + sshfs, smbd + smbnetfs
#   stack.sh delay MS    another delay; the mounts stay
#   stack.sh down        unmount, stop what `up` started (by its process groups), drop namespaces
# The link: namespace fnb-c (client, 10.251.9.1) - veth - fnb-m - veth - fnb-s
# (server, 10.251.9.2); in fnb-m the two veths sit on two bridges, joined by
# two tap devices through vde_switch (a hub) and wirefilter, which holds each
# frame MS ms in each direction (this kernel has no netem). No route leaves
# the namespaces. The FUSE clients run in fnb-c's network namespace only, so
# their mounts are this machine's: sshfs at mnt/sshfs, smbnetfs at
# mnt/smb/10.251.9.2/share. sshfs logs every request (-o sshfs_debug) to
# sshfs.log; smbd counts its requests (smbstatus --profile).
set -euo pipefail
S=${SHARES:-/tmp/fnclean-shares}
SRV=10.251.9.2
mkdir -p "$S"
cd "$S"

in_c() { nsenter --net=/run/netns/fnb-c "$@"; }
in_m() { ip netns exec fnb-m "$@"; }
in_s() { ip netns exec fnb-s "$@"; }
# detach NAME CMD...: CMD in a session of its own; its process group id in pids/NAME.
detach() {
  local name=$1
  shift
  rm -f "pids/$name"
  setsid -f sh -c 'echo $$ >"$0"; exec "$@"' "pids/$name" "$@" </dev/null >"logs/$name.log" 2>&1
  for _ in $(seq 50); do [ -s "pids/$name" ] && return 0; sleep 0.1; done
  echo "$name did not start" >&2
  return 1
}
stop_group() { [ -s "pids/$1" ] && kill -- "-$(cat "pids/$1")" 2>/dev/null || true; rm -f "pids/$1"; }
wait_for() {  # wait_for WHAT TEST...
  local what=$1
  shift
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "no $what" >&2
  return 1
}

start_filter() {
  detach wirefilter ip netns exec fnb-m sh -c "sleep infinity | wirefilter -v $S/vde:tap://tB -d $1"
  sleep 1
  in_c ping -c 3 -i 0.2 -q "$SRV" | tail -1
}

case "${1:-}" in
install)
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    openssh-server openssh-client sshfs samba smbclient smbnetfs vde2 iproute2 iputils-ping fuse3 \
    >/dev/null
  ;;
up)
  ms=${2:-1}
  mkdir -p pids logs srv/sftp srv/smb mnt/sshfs mnt/smb smb/private smb/lock smb/state smb/cache \
    smb/run smb/ncalrpc smb/log home/.smb /run/sshd
  for n in fnb-c fnb-m fnb-s; do
    ip netns add "$n"
    ip netns exec "$n" ip link set lo up
  done
  ip link add c0 netns fnb-c type veth peer name cm netns fnb-m
  ip link add s0 netns fnb-s type veth peer name sm netns fnb-m
  in_m ip tuntap add tA mode tap
  in_m ip tuntap add tB mode tap
  in_m ip link add bA type bridge
  in_m ip link add bB type bridge
  in_m ip link set cm master bA
  in_m ip link set tA master bA
  in_m ip link set sm master bB
  in_m ip link set tB master bB
  for l in cm sm tA tB bA bB; do in_m ip link set "$l" up; done
  ip netns exec fnb-c ip addr add 10.251.9.1/24 dev c0
  ip netns exec fnb-s ip addr add "$SRV/24" dev s0
  ip netns exec fnb-c ip link set c0 up
  ip netns exec fnb-s ip link set s0 up
  # Fixed neighbours: no ARP through the delayed hub.
  ip netns exec fnb-c ip neigh replace "$SRV" dev c0 nud permanent \
    lladdr "$(ip netns exec fnb-s cat /sys/class/net/s0/address)"
  ip netns exec fnb-s ip neigh replace 10.251.9.1 dev s0 nud permanent \
    lladdr "$(ip netns exec fnb-c cat /sys/class/net/c0/address)"
  rm -rf vde
  # Both read commands on their standard input: a sleep holds it open.
  detach switch ip netns exec fnb-m sh -c "sleep infinity | vde_switch --hub --tap tA --sock $S/vde"
  wait_for "switch" test -S "$S/vde/ctl"
  start_filter "$ms"

  # sshd and sshfs (its defaults, and a log line per request)
  [ -f hostkey ] || ssh-keygen -q -t ed25519 -N '' -f hostkey
  [ -f id ] || ssh-keygen -q -t ed25519 -N '' -f id
  cp id.pub authorized_keys
  : >ssh_config
  cat >sshd_config <<EOF
ListenAddress $SRV
Port 22
HostKey $S/hostkey
PidFile none
AuthorizedKeysFile $S/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
UseDNS no
Subsystem sftp internal-sftp
EOF
  detach sshd ip netns exec fnb-s /usr/sbin/sshd -D -e -f "$S/sshd_config"
  sleep 0.5
  detach sshfs nsenter --net=/run/netns/fnb-c sshfs -f -o sshfs_debug "root@$SRV:$S/srv/sftp" "$S/mnt/sshfs" \
    -o "IdentityFile=$S/id,BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" \
    -o "ssh_command=ssh -F $S/ssh_config"
  wait_for "sshfs mount" mountpoint -q mnt/sshfs

  # smbd and smbnetfs
  cat >smb/smb.conf <<EOF
[global]
  server role = standalone server
  interfaces = $SRV/24
  bind interfaces only = yes
  disable netbios = yes
  smb ports = 445
  passdb backend = tdbsam:$S/smb/private/passdb.tdb
  private dir = $S/smb/private
  lock directory = $S/smb/lock
  state directory = $S/smb/state
  cache directory = $S/smb/cache
  pid directory = $S/smb/run
  ncalrpc dir = $S/smb/ncalrpc
  log file = $S/smb/log/%m.log
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  smbd profiling level = count
[share]
  path = $S/srv/smb
  read only = no
  force user = root
EOF
  printf 'pw\npw\n' | smbpasswd -c smb/smb.conf -s -a root >/dev/null
  detach smbd ip netns exec fnb-s smbd -F --no-process-group --debug-stdout -s "$S/smb/smb.conf"
  wait_for "smbd" in_c bash -c "exec 3<>/dev/tcp/$SRV/445"
  cat >home/.smb/smbnetfs.conf <<EOF
smb_query_browsers "false"
show_\$_shares "false"
log_file "$S/logs/smbnetfs-own.log"
auth "$SRV" "root" "pw"
EOF
  printf '[global]\n  client min protocol = SMB2\n  client max protocol = SMB3\n' >home/.smb/smb.conf
  chmod 600 home/.smb/*
  HOME=$S/home detach smbnetfs nsenter --net=/run/netns/fnb-c smbnetfs "$S/mnt/smb" -f \
    -o "config=$S/home/.smb/smbnetfs.conf"
  wait_for "smbnetfs mount" test -d "mnt/smb/$SRV/share"
  echo "$ms" >delay
  ;;
delay)
  stop_group wirefilter
  sleep 0.3
  start_filter "$2"
  echo "$2" >delay
  ;;
down)
  for m in mnt/sshfs mnt/smb; do
    mountpoint -q "$m" && { fusermount3 -u "$m" 2>/dev/null || umount -l "$m"; }
  done
  for p in smbnetfs sshfs smbd sshd wirefilter switch; do stop_group "$p"; done
  for n in fnb-c fnb-m fnb-s; do ip netns del "$n" 2>/dev/null || true; done
  ;;
*)
  sed -n 2,8p "$0"
  exit 2
  ;;
esac
