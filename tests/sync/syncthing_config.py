#!/usr/bin/env python3
"""Sets up a Syncthing home's config.xml for a test on loopback: one listen
address, no discovery, relays, NAT or reporting, the other device with its
address (or "dynamic"), and one shared folder "pathwick".

    syncthing_config.py HOME LISTEN_PORT GUI_PORT FOLDER OWN_ID OTHER_ID OTHER_ADDRESS
"""
import sys
import xml.etree.ElementTree as ET


def set_option(options, name, value):
    element = options.find(name)
    if element is None:
        element = ET.SubElement(options, name)
    element.text = value


def main():
    home, listen_port, gui_port, folder, own_id, other_id, other_address = sys.argv[1:8]
    path = home + "/config.xml"
    tree = ET.parse(path)
    root = tree.getroot()
    options = root.find("options")
    for element in options.findall("listenAddress"):
        options.remove(element)
    ET.SubElement(options, "listenAddress").text = "tcp://127.0.0.1:" + listen_port
    for name in ("globalAnnounceEnabled", "localAnnounceEnabled", "relaysEnabled", "natEnabled",
                 "startBrowser", "crashReportingEnabled"):
        set_option(options, name, "false")
    set_option(options, "urAccepted", "-1")
    set_option(options, "autoUpgradeIntervalH", "0")
    set_option(options, "reconnectionIntervalS", "5")
    root.find("gui").find("address").text = "127.0.0.1:" + gui_port

    device = ET.SubElement(root, "device", id=other_id, name="other", compression="metadata",
                           introducer="false")
    ET.SubElement(device, "address").text = other_address
    shared = ET.SubElement(root, "folder", id="pathwick", label="pathwick", path=folder,
                           type="sendreceive", rescanIntervalS="60", fsWatcherEnabled="true",
                           fsWatcherDelayS="1")
    for device_id in (own_id, other_id):
        ET.SubElement(shared, "device", id=device_id)
    tree.write(path)


if __name__ == "__main__":
    main()
