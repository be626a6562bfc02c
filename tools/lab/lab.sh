#!/usr/bin/env bash
# The network lab: simulated printers, a PC, a gateway and ARP-only hosts in network namespaces
# joined by one bridge, so that everything that sends stays inside the lab. Needs root.
#
#   lab.sh up [options]         build the lab (removes a stale lab of the same prefix first)
#   lab.sh down                 stop the simulators, remove this lab's namespaces and state
#   lab.sh exec NAME -- CMD...  run CMD in namespace NAME (pc, gw, sw, arp, pr0, fr0, ...)
#   lab.sh loss PERCENT [--arp] drop PERCENT % of the frames the switch forwards (only ARP: --arp)
#   lab.sh loss off             forward every frame again
#   lab.sh forge ADDR=MAC[,serial=S][,arp]... [--count N] [--seconds S]
#                               a host (namespace fg) answers discovery as the printer MAC from
#                               ADDR (a spoofed source), at most N requests (default 10) within S
#                               seconds (default 30); several ADDR=MAC answer each request, each
#                               MAC sent as written (any spelling: 025156000001, 02:51:56:00:00:01,
#                               FF-FF-FF-FF-FF-FF); with arp it also answers ARP for ADDR as MAC,
#                               from its own Ethernet source; `forge off` stops it
#   lab.sh add NAME [--address ADDR/P] [--mac MAC] [--serial S] [--fault MODE]
#                               plug one more printer into the lab that is up, also from inside
#                               it (a test in the PC's namespace): a namespace a<NAME> of its own
#                               on the switch and a simulator for it, its rows in printers.csv
#                               (segment added) and hosts.csv. NAME: up to 12 letters and digits.
#                               Defaults: the first address from 198.51.100.150 up that no printer
#                               holds (/24; given ones lie in the lab's networks, prefix 16..30),
#                               MAC 02-51-56-04-HH-LL and serial QVA0000001.. numbered by the
#                               printers added so far, fault normal (the modes of --fault but dupmac)
#   lab.sh remove NAME          unplug a printer `add` brought: its simulator ends, its namespace
#                               and its rows go
#   lab.sh status               what is up: namespaces, simulators, loss rule, addresses
#
# Options of `up`:
#   --pc ADDR/P        the PC's address and subnet (default 203.0.113.10/24): inside 203.0.113.0/24
#                      for /24../30, inside 198.18.0.0/15 for /16../30; the gateway is its first host
#   --local N          printers in the PC's subnet (default 4), named p1..pN
#   --foreign N        printers in 198.51.100.0/24 on the same link (default 1), named f1..fN
#   --stranded N       printers in 198.51.100.0/24 with no route back to the PC's segment (default
#                      0), named t1..tN: they can only answer by broadcast (fault mode broadcast)
#   --arp-only N       hosts that answer ARP and run nothing (default 2), from .250 down on a /24,
#                      spread over the subnet otherwise
#   --second N         a second adapter of the PC, eth1 198.51.100.10/24, on a link of its own
#                      with printers s1..sN from 198.51.100.100 up (default 0: no second adapter)
#   --first N          host number of the first local printer (default 20); reserved and ARP-only
#                      addresses are skipped. On a subnet other than a /24 the printers are spread
#                      over the rest of it.
#   --per-ns N         simulated printers sharing one namespace (default 50)
#   --fault NAME=MODE  fault mode of one printer (repeatable; several joined by ","):
#                      normal, silent, late[:MS], twice, zero, oversize, truncated, broadcast,
#                      dupmac[:OTHER] (the MAC text of OTHER, default the printer listed before it)
#   --late-arp A=MS,.. hosts at address A (of the PC's subnet) that answer every ARP request MS
#                      milliseconds late (0..10000; namespace late, each with a hardware address of
#                      its own)
#   --mac-prefix P     first three MAC groups (default 02-51-56); the rest numbers the printer
#   --serial-prefix S  serial number prefix (default QV), padded with the segment letter and digits
#                      to 10 characters
#   --sim PATH         the printer simulator (default: $QUORVEX_PRINTER_SIM, then PATH, then the
#                      newest build/*/tools/simulator/quorvex-printer-sim of this tree)
#   --no-sim           only the topology: printer addresses answer ARP, nothing listens
#
# Each printer has a link of its own (a macvlan named after it) whose hardware address is its
# MAC, so its ARP answers carry that MAC; a dupmac printer keeps the hardware address of its own
# number.
#
# Environment: QUORVEX_LAB_ID (letters and digits; namespaces are named qvx<ID>-<name>, so
# labs with different IDs coexist), QUORVEX_LAB_STATE (state folder, default
# /run/quorvex-lab/qvx<ID>).
#
# What is up is written to the state folder:
#   lab.env       shell variables: LAB_PREFIX, LAB_PC_NS, LAB_PC_ADDRESS, LAB_LIVE, LAB_SILENT, ...
#                 (LAB_LIVE and LAB_SILENT cover what a free-address scan of the PC covers: the
#                 whole subnet up to a /20, else the PC's /24; LAB_SUBNET names the subnet;
#                 LAB_ADDED counts the printers `add` brought, removed ones included)
#   printers.csv  name,ns,mac,serial,address,prefix,segment,fault,log (the addresses at `up` or
#                 `add`; segment local, foreign, second, stranded or added)
#   hosts.csv     address,ns,kind of every address that answers ARP (gateway, pc, printer, arp)
#   log/NAME.log  one line per datagram the printer received ("rx SOURCE:PORT LEN HEX"), sent
#                 ("tx ...") and per move ("moved OLD/P -> NEW/P mask M gateway G")
#
# By hand:  sudo tools/lab/lab.sh up --local 3 && sudo tools/lab/lab.sh exec pc -- CMD; sudo tools/lab/lab.sh down
# In CMake: include(tools/lab/QuorvexLab.cmake) and quorvex_add_lab_test(NAME ... LAB ... COMMAND ...).
set -euo pipefail

# The folder of the path lab.sh was called by (find_sim looks for the simulator from there), and
# its parts in lab.d beside the script itself, also when that path is a symlink.
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly HERE
LAB_PARTS=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/lab.d
readonly LAB_PARTS

# shellcheck source-path=SCRIPTDIR source=lab.d/common.sh
. "$LAB_PARTS/common.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/address.sh
. "$LAB_PARTS/address.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/up.sh
. "$LAB_PARTS/up.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/plan.sh
. "$LAB_PARTS/plan.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/topology.sh
. "$LAB_PARTS/topology.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/programs.sh
. "$LAB_PARTS/programs.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/state.sh
. "$LAB_PARTS/state.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/plug.sh
. "$LAB_PARTS/plug.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/forge.sh
. "$LAB_PARTS/forge.sh"
# shellcheck source-path=SCRIPTDIR source=lab.d/control.sh
. "$LAB_PARTS/control.sh"

case ${1:-} in
    up) shift; cmd_up "$@" ;;
    down) shift; cmd_down ;;
    exec) shift; cmd_exec "$@" ;;
    loss) shift; cmd_loss "$@" ;;
    forge) shift; cmd_forge "$@" ;;
    add) shift; cmd_add "$@" ;;
    remove) shift; cmd_remove "$@" ;;
    status) shift; cmd_status ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
