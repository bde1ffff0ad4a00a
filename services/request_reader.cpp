/*
 * Turns a request's raw query into decoded text, named fields and verdicts on decryption and
 * signature. ReadParameters picks one reader by the route's parameter form, and that reader writes
 * straight into the ReceivedRequest. The signed reader has to find the decoding before it can fill
 * the fields, while the encrypted one decrypts first and looks for the signature in the result.
 */
#include "services/request_reader.h"

#include "services/query_text.h"
#include "services/signature.h"

namespace orvu::services {
namespace {

// Plus signs turn into spaces before the percent escapes are undone. In the other order an escaped
// plus would be lost: "a+b%2Bc" has to give "a b+c".
std::string FormDecode(const std::string& text) {
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return PercentDecodeAll(spaced);
}

std::string Unchanged(const std::string& text) { return text; }

const std::string& SigningTextOf(SigningText which, const ServiceKeys& keys) {
  return which == SigningText::PayService ? keys.paySigningText : keys.signingKey;
}

void ReadForm(ReceivedRequest& request) {
  request.plainText = FormDecode(request.rawQuery);
  // SplitFields gets the raw query and the decoder, not plainText, where a decoded "&" or "="
  // could no longer be told from a separator.
  request.fields = SplitFields(request.rawQuery, FormDecode);
}

// The library's bytes come with the transport's escapes only; other
// clients percent-encode everything. The reading under which the flag
// matches decides; without a match the query counts as fully encoded.
void ReadSignedQuery(ReceivedRequest& request, const std::string& signingText,
                     unsigned ansiCodePage) {
  const SignaturePair pair = FindSignaturePair(request.rawQuery);
  Decoder decoder = PercentDecodeAll;
  request.signature = SignatureVerdict::Missing;
  if (pair.present) {
    request.signature = SignatureVerdict::Invalid;
    for (const Decoder candidate : {Decoder{UndoTransportEscapes}, Decoder{PercentDecodeAll}}) {
      const SignatureVerdict verdict = CheckSignature(candidate(pair.covered), candidate(pair.digest),
                                                      signingText, ansiCodePage);
      // ValidAnsi ends the search as well as Valid. The covered text and the digest are decoded
      // the same way in each try.
      if (verdict != SignatureVerdict::Invalid) {
        request.signature = verdict;
        decoder = candidate;
        break;
      }
    }
  }
  request.plainText = decoder(request.rawQuery);
  request.fields = SplitFields(request.rawQuery, decoder);
}

void ReadEncryptedQuery(ReceivedRequest& request, const std::string& signingText,
                        const ParamDecryptor& decryptor, unsigned ansiCodePage) {
  // Only the first "=" separates key from value, so "k=ab==" yields "ab==". A query without "=" is
  // taken whole as the encrypted form.
  const auto equals = request.rawQuery.find('=');
  const std::string form =
      equals == std::string::npos ? request.rawQuery : request.rawQuery.substr(equals + 1);
  const auto plain = decryptor.Decrypt(form);
  request.signature = SignatureVerdict::Missing;
  if (!plain) {
    // Returns with the signature still Missing, so callers must look at the decryption result
    // before the signature.
    request.decryption = Decryption::Failed;
    return;
  }
  request.decryption = Decryption::Decrypted;
  request.plainText = *plain;
  request.fields = SplitFields(*plain, Unchanged);
  const SignaturePair pair = FindSignaturePair(*plain);
  if (pair.present) {
    request.signature = CheckSignature(pair.covered, pair.digest, signingText, ansiCodePage);
  }
}

}  // namespace

void ReadParameters(ReceivedRequest& request, const Route* route, const ServiceKeys& keys,
                    const ParamDecryptor& decryptor, unsigned ansiCodePage) {
  // A null route selects Form, so the cases below that dereference `route` are reached only with a
  // real one.
  const ParamForm form = route ? route->form : ParamForm::Form;
  switch (form) {
    case ParamForm::None:
      break;
    case ParamForm::Form:
      ReadForm(request);
      break;
    case ParamForm::SignedQuery:
      ReadSignedQuery(request, SigningTextOf(route->signing, keys), ansiCodePage);
      break;
    case ParamForm::EncryptedQuery:
      ReadEncryptedQuery(request, SigningTextOf(route->signing, keys), decryptor, ansiCodePage);
      break;
  }
}

}  // namespace orvu::services
