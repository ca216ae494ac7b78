# cmake -DLISTRES=... -DRESICON=... -DTOOL_FILE=... -DTOOL=encrypt|decrypt -DOUTPUT_DIR=... -P ReadToolResources.cmake
# Reads one built tool's supported file types and icons from its resources:
#   OUTPUT_DIR/<tool>-resources.cmake   set(<TOOL>_FILE_TYPES ...)
#   OUTPUT_DIR/icons/<size>/apps/vaultpair-<tool>.png          16, 32 and 48 pixels
#   OUTPUT_DIR/icons/<size>/mimetypes/application-x-ciphersaber-1.png   (decrypt)
message(FATAL_ERROR "ReadToolResources.cmake: waiting for the resource commands")
