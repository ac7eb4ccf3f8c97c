<?php
// Example commit script for daxo_ingest: delivers the files of one transaction to an archive folder.
//
// Started as: php -f commit-transaction.php -- LANGUAGE CONTEXT_FILE
// Every file of the transaction is copied to archive/N/files/ (N: the transaction number) below the
// working directory, keeping its path below the folder the operator added. Each file's metadata goes
// to the same path in a tree of its own, archive/N/metadata/, so that no delivered file can take its
// place; the package metadata (when sent) to archive/N/package.metadata.xml. One
// "PROGRESS" line is printed per entry, "SUCCESS" at the end, or "ERROR" with the reason. What this
// transaction created is noted in its temporary folder, so that cleanup-transaction.php can remove it
// after a failure.
//
// The archive may be shared by operators who are users of one group (a folder of that group with the
// setgid and sticky bits). So that none of them can delete, replace or rewrite what another delivered,
// or put a name in its way while it is filled, nobody but its maker may write into a folder of a
// delivery, and every file it delivers is made read-only. An archive folder the script makes itself
// gets the sticky bit.

require __DIR__ . '/script-context.inc.php';

function fail(string $reason): void
{
    echo 'ERROR ', str_replace(["\r", "\n"], ' ', $reason), "\n";
    exit(1);
}

// A relative path that stays below the archive folder.
function safe_relative(string $relative): bool
{
    if ($relative === '' || $relative[0] === '/') {
        return false;
    }
    foreach (explode('/', $relative) as $part) {
        if ($part === '..') {
            return false;
        }
    }
    return true;
}

// The mode bits of path as they are now, not as PHP saw them before.
function mode_of(string $path)
{
    clearstatcache(true, $path);
    $mode = @fileperms($path);
    return $mode === false ? false : $mode & 07777;
}

// Makes one folder of a delivery, which only its maker may write into from the moment it is made: the
// others of the group can neither put a name in the delivery's way nor add anything to it. The setgid
// bit it takes from the folder above stays, so the group may still read it. mkdir() never goes through
// a link that someone else put at the name.
function make_folder(string $path): bool
{
    return @mkdir($path, 0755);
}

// Makes the archive folder, which the operators of the group share. The sticky bit keeps each of them
// from deleting or renaming another's delivery.
function make_archive(string $path): bool
{
    if (!@mkdir($path)) {
        return false;
    }
    $mode = mode_of($path);
    return $mode !== false && @chmod($path, $mode | 01000);
}

// Makes the folders of relative below root that this run has not made yet; a name that is there
// already was not made by this run, perhaps not by this user, and is not used.
function make_folders(string $root, string $relative, array &$made): bool
{
    $path = $root;
    foreach ($relative === '' ? [] : explode('/', $relative) as $part) {
        $path .= '/' . $part;
        if (!isset($made[$path])) {
            if (!make_folder($path)) {
                return false;
            }
            $made[$path] = true;
        }
    }
    return true;
}

// Creates path, which must not exist. fopen()'s 'x' is no guard against a link: it follows one that
// leads nowhere and creates the file it names. Nobody else may write into the delivery's folders, so
// only the operator's own processes could put one there; that one is refused too. The file is left
// read-only, so that nobody of the group rewrites it.
function deliver(string $path, callable $write): bool
{
    if (is_link($path)) {
        return false;
    }
    $out = @fopen($path, 'xb');
    if ($out === false) {
        return false;
    }
    $written = $write($out);
    if (!@fclose($out) || !$written) {
        return false;
    }
    $mode = mode_of($path);
    return $mode !== false && @chmod($path, $mode & ~0222);
}

function deliver_copy(string $source, string $path): bool
{
    $in = @fopen($source, 'rb');
    if ($in === false) {
        return false;
    }
    $ok = deliver($path, function ($out) use ($in) {
        return @stream_copy_to_stream($in, $out) !== false;
    });
    fclose($in);
    return $ok;
}

// A metadata element as the program wrote it, stored as a document of its own.
function store_metadata(string $path, string $metadata): bool
{
    $document = '<?xml version="1.0" encoding="UTF-8"?>' . "\n" . trim($metadata) . "\n";
    return deliver($path, function ($out) use ($document) {
        return @fwrite($out, $document) === strlen($document);
    });
}

if ($argc < 3) {
    fail('Usage: commit-transaction.php LANGUAGE CONTEXT_FILE');
}
$context = daxo_read_script_context($argv[2]);
if ($context === null) {
    fail('Cannot read the script context file ' . $argv[2]);
}

$tempDir = $context['TempFileDirectory'][0] ?? '';
$number = daxo_transaction_number($tempDir);
if ($number === null || !is_dir($tempDir)) {
    fail('No transaction folder in the script context');
}

$paths = $context['FilePaths'] ?? [];
$relatives = $context['RelativeFilePaths'] ?? [];
$types = $context['FileItemTypes'] ?? [];
$count = count($paths);
if ($count === 0 || count($relatives) !== $count || count($types) !== $count) {
    fail('The script context lists no files or incomplete ones');
}

$archive = getcwd() . '/archive';
$target = $archive . '/' . $number;
if (file_exists($target)) {
    fail("Archive folder for transaction $number exists already");
}
// An archive folder that is there keeps the owner, group and mode the deployer gave it.
if (!is_dir($archive) && !make_archive($archive)) {
    fail("Cannot create the archive folder $archive");
}
// Noted only once this run has made the folder: the clean-up removes exactly this folder, and a
// folder someone else made at the number in the meantime is theirs.
if (!make_folder($target)) {
    fail("Cannot create $target");
}
if (@file_put_contents($tempDir . 'archive-target', $target) === false) {
    @rmdir($target);
    fail('Cannot write to the transaction folder');
}
$filesRoot = $target . '/files';
$metadataRoot = $target . '/metadata';
if (!make_folder($filesRoot) || !make_folder($metadataRoot)) {
    fail("Cannot create $target");
}
// The folders below files/ and metadata/ that this run made.
$made = [];

$metadata = $context['FileMetadata'] ?? [];
// Only when the operator edited the package metadata for this commit.
if (isset($context['PackageMetadata'][0]) &&
    !store_metadata($target . '/package.metadata.xml', $context['PackageMetadata'][0])) {
    fail('Cannot store the package metadata');
}

for ($i = 0; $i < $count; $i++) {
    $relative = rtrim($relatives[$i], '/');
    if (!safe_relative($relative)) {
        fail('Refusing the relative path ' . $relatives[$i]);
    }
    $destination = $filesRoot . '/' . $relative;
    if ($types[$i] === 'directory') {
        if (!make_folders($filesRoot, $relative, $made)) {
            fail("Cannot create $destination");
        }
    } elseif ($types[$i] === 'file') {
        $folder = dirname($relative) === '.' ? '' : dirname($relative);
        if (!make_folders($filesRoot, $folder, $made)) {
            fail("Cannot create " . dirname($destination));
        }
        // Two entries of the same name (top-level entries from different folders) must not
        // overwrite each other.
        if (file_exists($destination)) {
            fail("$relative is delivered twice");
        }
        if (!deliver_copy($paths[$i], $destination)) {
            fail('Cannot copy ' . $paths[$i]);
        }
        $metadataPath = $metadataRoot . '/' . $relative;
        if (!make_folders($metadataRoot, $folder, $made)) {
            fail("Cannot create " . dirname($metadataPath));
        }
        if (isset($metadata[$i]) && !store_metadata($metadataPath, $metadata[$i])) {
            fail("Cannot store the metadata of $relative");
        }
    } else {
        fail('Unknown entry type of ' . $paths[$i]);
    }
    $percent = intdiv(($i + 1) * 100, $count);
    echo "PROGRESS $percent ", str_replace(["\r", "\n"], ' ', "Archived $relative"), "\n";
}

echo "SUCCESS $count entries archived in archive/$number\n";
