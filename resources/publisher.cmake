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

set(UTF8K_PRODUCT_NAME "UTF-8 Konverter")
set(UTF8K_FILE_DESCRIPTION "UTF-8 Konvertierung von Dateien und Strings")
set(UTF8K_EXECUTABLE_NAME "utf8-konverter")
# Reverse-DNS id of the application, for desktop entries and the like.
set(UTF8K_APPLICATION_ID "org.example.bl.Utf8Konverter")
