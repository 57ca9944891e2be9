# SPDX-FileCopyrightText: 2026 Bytelinde Software
# SPDX-License-Identifier: MIT
# The publisher's texts and the product's names, in one place: the window's captions, the
# application's metadata and the Windows version record are generated from these, and so is
# whatever else names the publisher (a desktop entry, a package). The texts go into C++ and
# .rc string literals as they stand: no double quotes or backslashes.
set(UTF8K_PUBLISHER_NAME "Bytelinde Software")
set(UTF8K_PUBLISHER_TAGLINE "Kleine Werkzeuge für Text & Zeichen")
set(UTF8K_PUBLISHER_COPYRIGHT "© 2026 Bytelinde Software")
set(UTF8K_PUBLISHER_LONG_NAME "Bytelinde Textwerkzeuge")
# Shown without a scheme; opening it puts "http://" in front.
set(UTF8K_PUBLISHER_WEB_ADDRESS "bl.example.org")
set(UTF8K_PUBLISHER_DOMAIN "bl.example.org")
# Where the program's source, with the scripts that build it and the Qt it ships, is published,
# and where the Windows downloads lie.
set(UTF8K_SOURCE_URL "https://bl.example.org/utf8-konverter/quelltext/")
set(UTF8K_DOWNLOAD_URL "https://bl.example.org/utf8-konverter/download/")
# Where the pictures of the window in docs/ are published, for software centres.
set(UTF8K_PICTURES_URL "https://bl.example.org/utf8-konverter/bilder/")

set(UTF8K_PRODUCT_NAME "UTF-8 Konverter")
# The window's caption and the Windows version record's file description.
set(UTF8K_FILE_DESCRIPTION "UTF-8 Konvertierung von Dateien und Strings")
# What the window does, in a line: the desktop entry's comment, the AppStream summary and the
# package's synopsis.
set(UTF8K_SUMMARY "Wandelt Texte in ihre UTF-8-Form um und zurück")
set(UTF8K_EXECUTABLE_NAME "utf8-konverter")
# Reverse-DNS id of the application, for desktop entries and the like.
set(UTF8K_APPLICATION_ID "org.example.bl.Utf8Konverter")

# The same names for desktops and software centres set to English.
set(UTF8K_PRODUCT_NAME_EN "UTF-8 Converter")
set(UTF8K_SUMMARY_EN "Converts texts to and from their UTF-8 form")
# Who answers for the Debian package.
set(UTF8K_PUBLISHER_EMAIL "pakete@bl.example.org")
# SPDX expressions: the program's licence and that of its AppStream metadata.
set(UTF8K_LICENSE "MIT")
set(UTF8K_METADATA_LICENSE "CC0-1.0")
# What the program does, for software centres and the package's description.
set(UTF8K_DESCRIPTION_EN "A small window with a German user interface that turns a text into \
its UTF-8 form and back. In the UTF-8 form every character stands for one byte of the text's \
UTF-8 encoding, shown as its Windows-1252 character, so that ä becomes Ã¤.")
set(UTF8K_DESCRIPTION "Ein kleines Fenster mit deutscher Oberfläche, das einen Text in seine \
UTF-8-Form umwandelt und zurück. In der UTF-8-Form steht jedes Zeichen für ein Byte der \
UTF-8-Kodierung des Textes, dargestellt als sein Windows-1252-Zeichen: aus ä wird Ã¤.")
